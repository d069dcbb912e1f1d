# SPDX-License-Identifier: MIT
# Sourced by the scripts that drive Velmora under Xvfb.
# wait_for SECONDS DESCRIPTION COMMAND...: retries COMMAND every 0.1 s until it succeeds; after
# SECONDS, names what it waited for and ends the script.
wait_for() {
  local seconds=$1 what=$2; shift 2
  for _ in $(seq $((seconds * 10))); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "$(basename "$0"): timed out waiting for $what" >&2
  exit 1
}

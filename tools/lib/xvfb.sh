# SPDX-License-Identifier: MIT
# Sourced by the scripts that run Velmora or a benchmark under Xvfb.
# start_xvfb WIDTHxHEIGHT: starts Xvfb on a display of its own, exports DISPLAY and sets
# xvfb_pid (the caller's clean-up kills it); returns once the server takes connections.
start_xvfb() {
  local display=:$((190 + RANDOM % 100))
  Xvfb "$display" -screen 0 "${1}x24" -nolisten tcp &
  xvfb_pid=$!
  export DISPLAY=$display
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && return 0
    sleep 0.1
  done
  echo "$(basename "$0"): Xvfb did not start on $display" >&2
  exit 1
}

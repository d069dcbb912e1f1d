#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Gives every source file of ours its licence line, the first line of the file or the line
# right after its `#!`:
#   tools/spdx.sh           adds the line where it is missing and names each file it changed
#   tools/spdx.sh --check   changes nothing; lists the files without the line and fails if any
# Sources are the C++, QML, CMake, shell, JavaScript and Python files git tracks, and new ones
# it does not ignore. Our code is MIT; src/theme's C++ follows Google's material-color-utilities
# and stays under its Apache-2.0 licence, with Google's copyright and the note that we changed
# it (see NOTICE). A file that already names a licence is left as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=add
case "${1:-}" in
"") ;;
--check) mode=check ;;
*)
  echo "usage: tools/spdx.sh [--check]" >&2
  exit 2
  ;;
esac

# The comment leader of a source file, or nothing when the file is not a source of ours.
comment_of() {
  case "$1" in
  *.cpp | *.h | *.qml | *.js | *.mjs) echo "//" ;;
  *.sh | *.py | *.cmake | */CMakeLists.txt | CMakeLists.txt) echo "#" ;;
  *)
    # Scripts without a suffix, such as .ci/run, are known by their interpreter.
    if head -n1 -- "$1" | grep -Eq '^#!.*\b(ba|da)?sh\b|^#!.*\bpython3?\b'; then
      echo "#"
    elif head -n1 -- "$1" | grep -Eq '^#!.*\bnode\b'; then
      echo "//"
    fi
    ;;
  esac
}

# The header a file gets, one line per line, each behind the comment leader $2.
header_for() {
  local leader=$2
  case "$1" in
  src/theme/*.cpp | src/theme/*.h)
    printf '%s\n' \
      "$leader SPDX-License-Identifier: Apache-2.0" \
      "$leader Copyright 2021-2023 Google LLC" \
      "$leader Copyright Velmora developers" \
      "$leader Follows Google's material-color-utilities; changed for Velmora (see NOTICE)."
    ;;
  *) printf '%s\n' "$leader SPDX-License-Identifier: MIT" ;;
  esac
}

# True when the licence line opens the file (after a `#!` line, if there is one).
has_line() {
  local first
  first=$(head -n1 -- "$1")
  if [[ $first == '#!'* ]]; then
    first=$(sed -n 2p -- "$1")
  fi
  [[ $first == *SPDX-License-Identifier:* ]]
}

add_line() {
  local file=$1 leader=$2 tmp
  tmp=$(mktemp "$file.spdx.XXXXXX")
  {
    if [[ $(head -n1 -- "$file") == '#!'* ]]; then
      head -n1 -- "$file"
      header_for "$file" "$leader"
      tail -n +2 -- "$file"
    else
      header_for "$file" "$leader"
      cat -- "$file"
    fi
  } >"$tmp"
  # The file keeps its mode (scripts stay executable); only its text changes.
  chmod --reference="$file" "$tmp"
  mv -- "$tmp" "$file"
  echo "added: $file"
}

missing=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  leader=$(comment_of "$file")
  [ -n "$leader" ] || continue
  has_line "$file" && continue
  if [ "$mode" = check ]; then
    missing+=("$file")
  else
    add_line "$file" "$leader"
  fi
done < <(git ls-files -z --cached --others --exclude-standard)

if [ ${#missing[@]} -gt 0 ]; then
  echo "These sources do not begin with an SPDX-License-Identifier line (run tools/spdx.sh):" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi

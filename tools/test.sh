#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   tools/test.sh             optimised build with debug information, in build/release
#   tools/test.sh --sanitize  AddressSanitizer and UndefinedBehaviorSanitizer, in build/asan
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash tools/install-deps.sh

if [ "${1:-}" = "--sanitize" ]; then
  preset=asan
  export ASAN_OPTIONS=abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS="suppressions=$top/tools/lsan.supp:print_suppressions=0"
else
  preset=release
fi

# The build settings live in CMakePresets.json.
jobs=$(nproc 2>/dev/null || sysctl -n hw.ncpu)
cmake --preset "$preset"
cmake --build --preset "$preset" --parallel "$jobs"
ctest --preset "$preset" --parallel "$jobs"

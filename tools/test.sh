#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the tests need, builds everything and runs every test.
#   tools/test.sh             optimised build with debug information, in build/release
#   tools/test.sh --sanitize  AddressSanitizer and UndefinedBehaviorSanitizer, in build/asan
#   tools/test.sh --thread    ThreadSanitizer over the core library's tests only, in build/tsan
#                             (Debian's Qt is not built for it and would show false races)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash tools/install-deps.sh --test

jobs=$(nproc 2>/dev/null || sysctl -n hw.ncpu)

if [ "${1:-}" = "--thread" ]; then
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
  cmake --preset tsan
  cmake --build --preset tsan --parallel "$jobs"
  # Only the core library's tests are built here; the folder keeps ctest to them.
  ctest --test-dir build/tsan/tests/core --output-on-failure --parallel "$jobs" --timeout 300
  exit 0
fi

if [ "${1:-}" = "--sanitize" ]; then
  preset=asan
  bench=OFF
  export ASAN_OPTIONS=abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS="suppressions=$top/tools/lsan.supp:print_suppressions=0"
else
  preset=release
  bench=ON
fi

# The build settings live in CMakePresets.json; the tests and benchmarks are named, since
# tools/run.sh may have made this tree without them.
cmake --preset "$preset" -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_BENCH="$bench"
cmake --build --preset "$preset" --parallel "$jobs"
ctest --preset "$preset" --parallel "$jobs"

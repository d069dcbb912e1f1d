#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets of fuzz/ (clang, libFuzzer, AddressSanitizer, UBSan) in build/fuzz and
# runs them, starting from the seeds in fuzz/corpus/TARGET.
#   tools/fuzz.sh TARGET [SECONDS]   one target, 60 s unless told (request_path, request,
#                                    live_script, slug, folder_name, excerpt, markdown)
#   tools/fuzz.sh --all [SECONDS]    every target in turn, as CI does
# New inputs go to build/fuzz/corpus/TARGET; an input that breaks a property or crashes is
# written to build/fuzz/findings/ and the script fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

targets=(request_path request live_script slug folder_name excerpt markdown)
[ $# -ge 1 ] || { sed -n '2,9p' "$0"; exit 2; }
if [ "$1" = "--all" ]; then
  selected=("${targets[@]}")
else
  selected=("$1")
fi
seconds=${2:-60}

bash tools/install-deps.sh --test

build=build/fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake --preset fuzz "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${selected[@]/%/_fuzz}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/findings"
for target in "${selected[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "== fuzzing $target for ${seconds}s =="
  "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$corpus" "fuzz/corpus/$target" 2>"$build/$target.log" || {
    tail -n 60 "$build/$target.log"
    echo "fuzz target $target found a problem; the input is in $build/findings/" >&2
    exit 1
  }
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)|^#[0-9]+.*DONE' \
    "$build/$target.log" || true
  echo "corpus: $(find "$corpus" -type f | wc -l) inputs found, $(find "fuzz/corpus/$target" -type f | wc -l) seeds"
done

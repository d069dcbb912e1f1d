# SPDX-License-Identifier: MIT
# Sourced by the scripts that build the application alone (run.sh, package.sh).
# configure_app BUILD_DIR: configures BUILD_DIR from the release preset. A new tree leaves out the
# tests and benchmarks, whose libraries only tools/test.sh installs; a tree that already has
# them (tools/test.sh made it) keeps them, so the two scripts share one build.
configure_app() {
  local build=$1
  if [ -f "$build/CMakeCache.txt" ]; then
    cmake --preset release -B "$build"
  else
    cmake --preset release -B "$build" -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF
  fi
}

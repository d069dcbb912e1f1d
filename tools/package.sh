#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds Velmora's Debian package: build/release/velmora_<version>_amd64.deb.
#   tools/package.sh [build-dir]      (default build/release)
# Install it with: sudo apt-get install ./build/release/velmora_*_amd64.deb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. tools/lib/configure.sh
build=${1:-build/release}

bash tools/install-deps.sh --package
jobs=$(nproc 2>/dev/null || sysctl -n hw.ncpu)
configure_app "$build"
cmake --build "$build" --parallel "$jobs" --target velmora_install_files
(cd "$build" && cpack -G DEB)
ls "$build"/velmora_*_amd64.deb

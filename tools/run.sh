#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building and running Velmora need, builds it and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. tools/lib/configure.sh

bash tools/install-deps.sh --run
jobs=$(nproc 2>/dev/null || sysctl -n hw.ncpu)
configure_app build/release
cmake --build --preset release --parallel "$jobs" --target velmora
exec build/release/src/app/velmora

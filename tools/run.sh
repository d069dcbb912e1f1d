#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds Velmora and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash tools/install-deps.sh
jobs=$(nproc 2>/dev/null || sysctl -n hw.ncpu)
cmake --preset release
cmake --build --preset release --parallel "$jobs" --target velmora
exec build/release/src/app/velmora

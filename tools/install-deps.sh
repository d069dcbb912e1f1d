#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs every package needed to build, run and test Velmora on Debian 12.
# Idempotent: when everything is present it only checks and exits.
#   tools/install-deps.sh           what the build, the application, its package and the tests need
#   tools/install-deps.sh --tools   also the benchmark and screenshot tools (curl, nginx, wrk, ...)
set -euo pipefail

if [ "$(uname -s)" = "Darwin" ]; then
  # Homebrew has no package of the Material icon font; see the README for where to put it.
  brew list cmake ninja qt boost md4c simdjson utf8cpp googletest google-benchmark librsvg >/dev/null 2>&1 ||
    brew install cmake ninja qt boost md4c simdjson utf8cpp googletest google-benchmark librsvg
  exit 0
fi

packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  clang libclang-rt-14-dev
  libboost-dev
  libmd4c-dev libmd4c-html0-dev libsimdjson-dev libutfcpp-dev
  libgtest-dev libgmock-dev libbenchmark-dev libseccomp-dev
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-dialogs qml6-module-qtquick-layouts qml6-module-qtquick-window
  qml6-module-qtqml-workerscript qml6-module-qttest qml6-module-qtqml
  qml6-module-qt-labs-folderlistmodel qml6-module-qtcore
  fonts-material-design-icons-iconfont
  libqt6svg6
  xvfb xauth xdg-utils
  dbus-daemon
  desktop-file-utils appstream librsvg2-bin file lintian
  chromium nodejs
)
# npm comes with nodejs from other sources than Debian, whose packages then conflict.
command -v npm >/dev/null || packages+=(npm)
if [ "${1:-}" = "--tools" ]; then
  packages+=(python3 curl nginx wrk hyperfine xdotool x11-apps netpbm openbox)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

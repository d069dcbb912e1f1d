#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the packages one use of Velmora needs, on Debian 12 (bookworm) or Debian 13 (trixie),
# or with Homebrew on macOS. Idempotent: when everything is present it only checks and exits.
#   tools/install-deps.sh --run       building and running the application (tools/run.sh)
#   tools/install-deps.sh --package   that, and what its Debian package is made with (tools/package.sh)
#   tools/install-deps.sh --test      that, and every test: the three browsers, clang for the
#                                     fuzzers and sanitizers, lintian (tools/test.sh; the default)
#   tools/install-deps.sh --tools     that, and the benchmark and screenshot tools (nginx, wrk, ...)
set -euo pipefail

set_name=${1:---test}
case "$set_name" in
  --run | --package | --test | --tools) ;;
  *)
    sed -n '3,9p' "$0" >&2
    exit 2
    ;;
esac
# Each set holds the ones before it.
wants() {
  local order=(--run --package --test --tools) i
  for i in "${!order[@]}"; do
    [ "${order[$i]}" = "$1" ] && break
  done
  for ((; i < ${#order[@]}; i++)); do
    [ "${order[$i]}" = "$set_name" ] && return 0
  done
  return 1
}

if [ "$(uname -s)" = "Darwin" ]; then
  # Homebrew has no package of the Material icon font; see the README for where to put it.
  formulae=(cmake ninja qt boost cmark simdjson utf8cpp librsvg)
  wants --test && formulae+=(googletest google-benchmark node)
  brew list "${formulae[@]}" >/dev/null 2>&1 || brew install "${formulae[@]}"
  exit 0
fi

# The packages whose names carry a version differ between releases; everything else is named
# alike on both.
codename=$( (. /etc/os-release 2>/dev/null && [ "${ID:-}" = debian ] && echo "${VERSION_CODENAME:-}") || true)
case "$codename" in
  bookworm) llvm=14 ;;
  trixie) llvm=19 ;;
  *)
    release=$( (. /etc/os-release 2>/dev/null && echo "${PRETTY_NAME:-}") || true)
    echo "install-deps.sh: Velmora is built on Debian 12 (bookworm) and Debian 13 (trixie);" \
      "this system is ${release:-not one it recognises (no /etc/os-release)}." \
      "Install the packages this script names by hand, or build on one of those." >&2
    exit 1
    ;;
esac

packages=(
  build-essential cmake ninja-build pkg-config
  libboost-dev libcmark-dev libsimdjson-dev libutfcpp-dev
  qt6-base-dev qt6-declarative-dev qt6-declarative-dev-tools
  # What the window imports at run time, its icons, and the browser opener's program.
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-templates libqt6svg6
  fonts-material-design-icons-iconfont xdg-utils
)
if wants --package; then
  # CPack's dependency scan, and the icon sizes besides the scalable one.
  packages+=(file librsvg2-bin)
fi
if wants --test; then
  # One clang-format for everyone: its layout changes between major versions, and both releases
  # carry 19.1.
  packages+=(
    git ca-certificates clang-format-19 clang "libclang-rt-$llvm-dev"
    libgtest-dev libgmock-dev libbenchmark-dev libseccomp-dev
    qml6-module-qtquick-controls qml6-module-qtquick-dialogs qml6-module-qtquick-layouts
    qml6-module-qtquick-window qml6-module-qttest qml6-module-qt-labs-folderlistmodel
    qml6-module-qtcore
    xvfb xauth dbus-daemon
    # The window with a screen reader: the AT-SPI bus, Orca's own Python bindings to listen on
    # it, and keys typed under Xvfb.
    at-spi2-core python3-pyatspi xdotool
    desktop-file-utils appstream lintian man-db
    # A FUSE mirror of a site folder, stopped to hang it as a network mount that stops answering.
    bindfs
    # The browser tests' three engines: Chromium, Firefox ESR, and WebKitGTK's MiniBrowser with
    # its WebDriver (run under Xvfb).
    chromium firefox-esr webkit2gtk-driver nodejs
  )
  # npm comes with nodejs from other sources than Debian, whose packages then conflict.
  command -v npm >/dev/null || packages+=(npm)
fi
if wants --tools; then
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

#!/bin/sh
# Cross-builds the command layer for Windows (the runner korvelin-cmd.exe, every command body,
# the Win32 platform layer) with mingw-w64 and runs its tests under Wine through CTest.
# libcurl and libzip are cross-built once from Debian's sources by tools/windows-deps.sh.
# With the WebView2 SDK (tools/webview2-sdk.sh, through the dotnet CLI) it also builds the
# launcher korvelin-launcher.exe and runs its tests; without it, those are skipped with a message.
#
#   tools/test-windows.sh                 installs what is missing, builds, tests
#   tools/test-windows.sh --if-available  the same, but skips (exit 0) when the cross tools
#                                         are neither present nor installable
#
# The build goes to $KORVELIN_WINDOWS_BUILD (default build-win); the Wine prefix lives inside it.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD_DIR=${KORVELIN_WINDOWS_BUILD:-build-win}
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$ROOT/$BUILD_DIR" ;; esac
JOBS=${JOBS:-$(nproc)}
OPTIONAL=0
[ "${1:-}" = "--if-available" ] && OPTIONAL=1

PACKAGES="cmake make mingw-w64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 googletest
libz-mingw-w64-dev dpkg-dev libcurl4-openssl-dev libzip-dev libcpp-httplib-dev nlohmann-json3-dev xvfb perl"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "Installing Debian packages:$missing"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  if ! { $SUDO apt-get update -q && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing; }; then
    if [ "$OPTIONAL" -eq 1 ]; then
      echo "Windows tests skipped: the cross tools could not be installed"
      exit 0
    fi
    echo "cannot install:$missing" >&2
    exit 1
  fi
fi

if ! DEPS=$(JOBS=$JOBS ./tools/windows-deps.sh) || [ -z "$DEPS" ]; then
  if [ "$OPTIONAL" -eq 1 ]; then
    echo "Windows tests skipped: libcurl and libzip could not be cross-built"
    exit 0
  fi
  echo "cannot cross-build libcurl and libzip" >&2
  exit 1
fi

# The launcher needs the WebView2 SDK; the command layer's tests run without it.
if ! SDK=$(./tools/webview2-sdk.sh) || [ -z "$SDK" ]; then
  echo "Windows launcher skipped: the WebView2 SDK could not be restored (above: why); the command layer's tests still run"
  SDK=""
elif [ ! -f dist/index.html ] || [ ! -f icons/icon.ico ]; then
  echo "Windows launcher skipped: the built page or the icons are missing (make page); the command layer's tests still run"
  SDK=""
fi

# KORVELIN_VENDOR_ORIGIN in the environment builds the runner against that vendor server.
cmake -S tests/windows -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain/mingw-w64.cmake" -DKORVELIN_WINDOWS_DEPS="$DEPS" \
  -DKORVELIN_WEBVIEW2_SDK="$SDK" \
  ${KORVELIN_VENDOR_ORIGIN:+"-DKORVELIN_VENDOR_ORIGIN=$KORVELIN_VENDOR_ORIGIN"}
cmake --build "$BUILD_DIR" -j "$JOBS"

# A prefix of our own, no desktop integration, quiet; a display of its own (Xvfb) only for the
# launcher's window tests. Wine's helper processes
# outlive the programs they serve and would hold CTest's pipes open: the server is started
# here, persistent and detached from every pipe, and stopped at the end.
export WINEPREFIX="$BUILD_DIR/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine links the prefix's user folders to the home's: give it a home of its own.
export HOME="$BUILD_DIR/wine-home"
unset DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME XDG_DATA_HOME XDG_DESKTOP_DIR || true
mkdir -p "$WINEPREFIX" "$HOME"

XVFB_PID=""
stop_all() {
  wineserver -k >/dev/null 2>&1 </dev/null || true
  [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
}
# A server of an earlier run may still be on its way out: wait until it has gone.
wineserver -k >/dev/null 2>&1 </dev/null || true
wineserver -w >/dev/null 2>&1 </dev/null || true
trap stop_all EXIT INT TERM
if [ -n "$SDK" ]; then
  # A free display number, chosen by the server itself: checkouts testing at once never meet.
  displays="$BUILD_DIR/xvfb-display"
  rm -f "$displays"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$displays" >/dev/null 2>&1 </dev/null &
  XVFB_PID=$!
  tries=0
  while [ ! -s "$displays" ] && [ "$tries" -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  [ -s "$displays" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(cat "$displays")"
fi
wineserver -p >/dev/null 2>&1 </dev/null
wine cmd /c exit >/dev/null 2>&1 </dev/null || true

cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS"

#!/bin/sh
# Installs what the build and the tests need and is not on the machine yet:
# Debian packages (as root, or through sudo) and the page's npm packages.
set -eu
cd "$(dirname "$0")/.."

PACKAGES="build-essential cmake pkg-config locales libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev
libzip-dev nlohmann-json3-dev libcpp-httplib-dev libgtest-dev googletest ca-certificates
webkit2gtk-driver xvfb xauth openbox chromium librsvg2-bin imagemagick zip unzip libarchive-tools x11-utils
clang clang-format shared-mime-info curl time openssl dbus-bin xdotool"

missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# Node.js may come from another packaging that bundles npm: take the Debian one only when absent.
command -v node >/dev/null 2>&1 || missing="$missing nodejs"
command -v npm >/dev/null 2>&1 || missing="$missing npm"
if [ -n "$missing" ]; then
  echo "Installing Debian packages:$missing"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
fi

if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  echo "Installing the page's npm packages"
  (cd web && npm ci --no-audit --no-fund)
fi

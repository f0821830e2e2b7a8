#!/bin/sh
# Cross-builds the libraries the Windows command layer needs and Debian ships no mingw build
# of: libzip and libcurl (Schannel, HTTP only, no HTTP/2), static, from Debian's own source
# packages at the versions the Linux build uses; plus cpp-httplib's single header for the
# tests' loopback servers. zlib comes from libz-mingw-w64-dev.
#
# The result goes to a cache outside the checkout and is reused while the versions stay the
# same: $KORVELIN_WINDOWS_DEPS_CACHE, default ${XDG_CACHE_HOME:-$HOME/.cache}/korvelin-launcher/windows-deps.
# Prints the ready prefix as its last line.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}
CACHE=${KORVELIN_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/korvelin-launcher/windows-deps}
TRIPLET=x86_64-w64-mingw32
SYSROOT=/usr/$TRIPLET

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

source_version() {
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null
}
CURL_VERSION=$(source_version libcurl4-openssl-dev)
LIBZIP_VERSION=$(source_version libzip-dev)
HTTPLIB_VERSION=$(source_version libcpp-httplib-dev)
if [ -z "$CURL_VERSION" ] || [ -z "$LIBZIP_VERSION" ] || [ -z "$HTTPLIB_VERSION" ]; then
  echo "the Linux build's libraries are not installed (tools/install-deps.sh)" >&2
  exit 1
fi

# One prefix per set of versions and build recipe: raise RECIPE when the settings below change.
RECIPE=r1
KEY=$(printf 'curl_%s-libzip_%s-httplib_%s-%s' "$CURL_VERSION" "$LIBZIP_VERSION" "$HTTPLIB_VERSION" "$RECIPE" | tr '+~:' '---')
PREFIX="$CACHE/$KEY"
if [ -f "$PREFIX/.complete" ]; then
  echo "$PREFIX"
  exit 0
fi

mkdir -p "$CACHE"
# Two checkouts building at once share one result.
exec 9>"$CACHE/.lock"
flock 9
if [ -f "$PREFIX/.complete" ]; then
  echo "$PREFIX"
  exit 0
fi

# Source packages come from the Debian archive the machine already uses.
if ! apt-get source --print-uris -q "libzip=$LIBZIP_VERSION" >/dev/null 2>&1; then
  echo "Adding source entries for the machine's Debian archive" >&2
  list=/etc/apt/sources.list.d/korvelin-deb-src.sources
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$list" ] || continue
    grep -q '^URIs:.*debian' "$f" || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" >>"$tmp"
    echo >>"$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list >"$tmp.list"
    [ -s "$tmp.list" ] && $SUDO cp "$tmp.list" /etc/apt/sources.list.d/korvelin-deb-src.list
    rm -f "$tmp.list"
  fi
  [ -s "$tmp" ] && $SUDO cp "$tmp" "$list" && $SUDO chmod 644 "$list"
  rm -f "$tmp"
  $SUDO apt-get update -q >&2
fi

WORK="$CACHE/work-$KEY"
rm -rf "$WORK" "$PREFIX"
mkdir -p "$WORK" "$PREFIX/include" "$PREFIX/lib"
cd "$WORK"
echo "Fetching Debian's sources: curl $CURL_VERSION, libzip $LIBZIP_VERSION, cpp-httplib $HTTPLIB_VERSION" >&2
apt-get source -q "curl=$CURL_VERSION" "libzip=$LIBZIP_VERSION" "cpp-httplib=$HTTPLIB_VERSION" >&2

TOOLCHAIN="$ROOT/cmake/toolchain/mingw-w64.cmake"
ZLIB_A="$SYSROOT/lib/libz.a"
[ -f "$ZLIB_A" ] || { echo "no $ZLIB_A: install libz-mingw-w64-dev" >&2; exit 1; }

cross_build() {
  # $1 source folder, the rest CMake settings
  src=$1
  shift
  cmake -S "$src" -B "$src/build-mingw" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF -DCMAKE_CROSSCOMPILING_EMULATOR= "$@" >&2
  cmake --build "$src/build-mingw" -j "$JOBS" >&2
  cmake --install "$src/build-mingw" >&2
}

cross_build "$(ls -d libzip-*/ | head -1)" \
  -DZLIB_LIBRARY="$ZLIB_A" -DZLIB_INCLUDE_DIR="$SYSROOT/include" \
  -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF -DENABLE_OPENSSL=OFF \
  -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF

cross_build "$(ls -d curl-*/ | head -1)" \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_MBEDTLS=OFF -DCURL_USE_WOLFSSL=OFF \
  -DCURL_USE_BEARSSL=OFF -DCURL_USE_NSS=OFF -DCURL_USE_GNUTLS=OFF -DCURL_USE_LIBSSH2=OFF \
  -DUSE_NGHTTP2=OFF -DUSE_NGTCP2=OFF -DUSE_QUICHE=OFF -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF \
  -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF \
  -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_STATIC_CRT=OFF

# The whole header (Debian's binary package ships only the declarations).
httplib=$(ls -d cpp-httplib-*/ | head -1)
cp "$httplib/httplib.h" "$PREFIX/include/httplib.h"

cd "$CACHE"
rm -rf "$WORK"
touch "$PREFIX/.complete"
echo "$PREFIX"

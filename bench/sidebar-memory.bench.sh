#!/bin/sh
# Memory of the page's web process across sidebar switches in the demo launcher (WebKitGTK under
# Xvfb, local vendor server): megabytes a switch kept, dark and minimal themes.
set -eu
cd "$(dirname "$0")/.."
for tool in Xvfb openbox; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "sidebar memory: skipped ($tool missing)"
    exit 0
  fi
done
origin=$(sed -n 's/^KORVELIN_E2E_ORIGIN:STRING=//p' build/CMakeCache.txt)
node bench/sidebar-memory.mjs --demo build-e2e/korvelin-launcher --vendor-server build/korvelin-vendor-server \
  --origin "${origin:-http://127.0.0.1:18766}" --variants "dark;minimal" 2>/dev/null

#!/bin/sh
# The launcher's page at rest in Debian's Chromium with software compositing (the e2e build of the
# page, the page tests' bridge stand-in serving the demo catalog), beside a minimal page: frames a
# second, CPU, the compositor thread, the page's main-thread work and PSS, intro and main screen.
set -eu
cd "$(dirname "$0")/.."
origin=$(sed -n 's/^KORVELIN_E2E_ORIGIN:STRING=//p' build/CMakeCache.txt)
for need in build-e2e/dist/index.html build/korvelin-vendor-server; do
  if ! [ -e "$need" ]; then
    echo "chromium: skipped ($need missing)"
    exit 0
  fi
done
for tool in Xvfb openbox; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "chromium: skipped ($tool missing)"
    exit 0
  fi
done
node bench/chromium-bench.mjs --page build-e2e/dist --vendor-server build/korvelin-vendor-server \
  --origin "${origin:-http://127.0.0.1:18766}"

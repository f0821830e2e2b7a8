#!/bin/sh
# The sidebar with 200 and 10,000 products in Debian's Chromium (the e2e build of the page, the
# page tests' bridge stand-in): the way to the main screen and a click to the next frame.
set -eu
cd "$(dirname "$0")/.."
if ! [ -e build-e2e/dist/index.html ]; then
  echo "sidebar: skipped (build-e2e/dist missing)"
  exit 0
fi
for tool in Xvfb openbox; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "sidebar: skipped ($tool missing)"
    exit 0
  fi
done
node bench/sidebar-bench.mjs --page build-e2e/dist

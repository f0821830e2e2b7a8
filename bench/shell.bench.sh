#!/bin/sh
# Start-up to first paint, the first frame's colour, the intro's first accepted click, bridge
# round trip and idle memory of the launcher, beside a minimal WebKitGTK page built by the
# benchmark itself; idle CPU and memory of the demo launcher on the local vendor server.
set -eu
cd "$(dirname "$0")/.."
origin=$(sed -n 's/^KORVELIN_E2E_ORIGIN:STRING=//p' build/CMakeCache.txt)
node bench/shell-bench.mjs --launcher build/korvelin-launcher --reference build/bench_minimal_page \
  --frame-probe build/korvelin-frame-probe \
  --demo build-e2e/korvelin-launcher --vendor-server build/korvelin-vendor-server --origin "${origin:-http://127.0.0.1:18766}"

#!/bin/sh
# Start-up to first paint, bridge round trip and idle memory of the launcher, beside a
# minimal WebKitGTK page built by the benchmark itself.
set -eu
cd "$(dirname "$0")/.."
node bench/shell-bench.mjs --launcher build/korvelin-launcher --reference build/bench_minimal_page

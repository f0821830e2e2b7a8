#!/bin/sh
# Development: the page's development server on 127.0.0.1:1420 and a launcher that loads from it.
set -eu
cd "$(dirname "$0")/.."
(cd web && npm run dev) &
DEV=$!
trap 'kill $DEV 2>/dev/null' EXIT INT TERM
for _ in $(seq 1 100); do
  curl -fsS -o /dev/null http://127.0.0.1:1420/ 2>/dev/null && break
  sleep 0.1
done
./build-dev/korvelin-launcher

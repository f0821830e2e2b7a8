#!/bin/sh
# The demo: the local vendor server on 127.0.0.1 and a launcher built against it.
set -eu
cd "$(dirname "$0")/.."
PORT=${DEMO_PORT:-18765}
ORIGIN="http://127.0.0.1:$PORT"
JOBS=${JOBS:-$(nproc)}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the launcher needs one. Run it under a virtual display, for example:"
  echo "  xvfb-run -a -s '-screen 0 1920x1080x24' make run"
  exit 1
fi
# With --check-display only the check above runs (make run asks before it builds anything).
[ "${1:-}" = "--check-display" ] && exit 0

echo "Building the demo page and launcher against $ORIGIN"
(cd web && VITE_VENDOR_ORIGIN="$ORIGIN" npx vite build --outDir ../build-demo/dist --emptyOutDir >/dev/null)
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DKORVELIN_TESTS=OFF \
  -DKORVELIN_VENDOR_ORIGIN="$ORIGIN" -DKORVELIN_DIST_DIR="$PWD/build-demo/dist" >/dev/null
cmake --build build-demo -j "$JOBS" --target korvelin-launcher korvelin-vendor-server >/dev/null

mkdir -p build-demo/state
./build-demo/korvelin-vendor-server --port "$PORT" --catalog tools/vendor-server/demo-catalog.json \
  --record build-demo/state/hub-posts.jsonl &
SERVER=$!
trap 'kill $SERVER 2>/dev/null' EXIT INT TERM
for _ in $(seq 1 100); do
  curl -fsS -o /dev/null "$ORIGIN/download/content.json" 2>/dev/null && break
  sleep 0.1
done
echo "Vendor server on $ORIGIN (posts recorded in build-demo/state/hub-posts.jsonl)"
./build-demo/korvelin-launcher

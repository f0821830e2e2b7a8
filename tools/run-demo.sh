#!/bin/sh
# The demo: the local vendor server on 127.0.0.1 and a launcher built against it. Only the
# launcher and the server are built; installs, the log and the web view's profile stay in a
# folder of the demo's own instead of the real home.
set -eu
cd "$(dirname "$0")/.."
PORT=${DEMO_PORT:-18765}
ORIGIN="http://127.0.0.1:$PORT"
JOBS=${JOBS:-$(nproc)}
DEMO="$PWD/build-demo"
HOME_DIR="$DEMO/home"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the launcher needs one. Run it under a virtual display, for example:"
  echo "  xvfb-run -a -s '-screen 0 1920x1080x24' make run"
  exit 1
fi
# With --check-display only the check above runs (make run asks before it builds anything).
[ "${1:-}" = "--check-display" ] && exit 0

echo "==> [1/3] Building the page against $ORIGIN"
(cd web && VITE_VENDOR_ORIGIN="$ORIGIN" npx vite build --outDir "$DEMO/dist" --emptyOutDir --logLevel warn)
echo "==> [2/3] Configuring the launcher"
cmake -S . -B "$DEMO" -DCMAKE_BUILD_TYPE=Release -DKORVELIN_TESTS=OFF \
  -DKORVELIN_VENDOR_ORIGIN="$ORIGIN" -DKORVELIN_DIST_DIR="$DEMO/dist" >/dev/null
echo "==> [3/3] Building the launcher and the vendor server"
cmake --build "$DEMO" -j "$JOBS" --target korvelin-launcher korvelin-vendor-server

# Everything the demo writes lives under build-demo/home: the products it installs
# (KORVELIN, .local/share/Programs), the launcher log, the window state, the web view's storage.
mkdir -p "$HOME_DIR/.config" "$HOME_DIR/.local/state" "$HOME_DIR/.local/share" "$HOME_DIR/.cache"
export HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" XDG_STATE_HOME="$HOME_DIR/.local/state" \
  XDG_DATA_HOME="$HOME_DIR/.local/share" XDG_CACHE_HOME="$HOME_DIR/.cache" MESA_SHADER_CACHE_DIR="$HOME_DIR/.cache/mesa"

READY="$DEMO/catalog-served"
rm -f "$READY"
# The server prints its port for scripts that ask for a free one; this one names it below.
"$DEMO/korvelin-vendor-server" --port "$PORT" --catalog tools/vendor-server/demo-catalog.json \
  --record "$DEMO/hub-posts.jsonl" --catalog-served "$READY" >/dev/null 2>&1 &
SERVER=$!
LAUNCHER=""
trap 'kill $SERVER ${LAUNCHER:-} 2>/dev/null || true' EXIT INT TERM
for _ in $(seq 1 100); do
  curl -fsS -o /dev/null "$ORIGIN/hub/records" 2>/dev/null && break
  sleep 0.1
done

# Without a session bus the web view's sound output tries to start one through dbus-launch
# and warns that it cannot; a private bus for the demo's lifetime avoids that. The bus and
# the services it starts report to a silenced stream; the launcher keeps the real one.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null 2>&1; then
  dbus-run-session -- sh -c 'exec "$0" 2>&3 3>&-' "$DEMO/korvelin-launcher" 3>&2 2>/dev/null &
else
  "$DEMO/korvelin-launcher" &
fi
LAUNCHER=$!
for _ in $(seq 1 600); do
  [ -e "$READY" ] && break
  kill -0 "$LAUNCHER" 2>/dev/null || break
  sleep 0.1
done
if [ -e "$READY" ]; then
  cat <<EOF

The launcher is up. It talks to a local vendor server on $ORIGIN, which serves the demo
catalog (five products, five services, a solution, news and banners), sample installers,
archives and portable programs, and records usage and support posts in
build-demo/hub-posts.jsonl. Try: enter, install, launch and remove a product from its card,
open a news item, switch the theme, send a report from the support menu. Installs, the log
and the launcher's settings are kept in build-demo/home, not in your home folder.
Closing the window ends the demo.
EOF
fi
wait "$LAUNCHER"

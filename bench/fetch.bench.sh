#!/bin/sh
# fetch_url of a 256 MiB body from a loopback server: peak memory of the command runner, and,
# in one process, the answer times of reachability probes to the same server while it runs.
set -eu
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
SIZE="${FETCH_BENCH_BYTES:-268435456}"
CMD="$BUILD/korvelin-cmd"
SERVER="$BUILD/korvelin-vendor-server"
PROBE="$BUILD/bench_fetch_probe"
for tool in "$CMD" "$SERVER" "$PROBE" /usr/bin/time; do
  if ! [ -x "$tool" ]; then
    echo "fetch: skipped ($tool missing)"
    exit 0
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/korvelin-fetch-bench.XXXXXX")"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

"$SERVER" --port 0 --catalog /dev/null >"$work/port" 2>/dev/null &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port="$(head -n 1 "$work/port")"
url="http://127.0.0.1:$port/files/size-$SIZE/body.json"
probe="http://127.0.0.1:$port/download/content.json"
mkdir -p "$work/home"

HOME="$work/home" XDG_STATE_HOME="$work/state" /usr/bin/time -v -o "$work/cmd.time" \
  "$CMD" fetch_url "{\"url\":\"$url\"}" >"$work/answer" 2>/dev/null || true
kib="$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/cmd.time")"
answer="$(head -c 120 "$work/answer")"
echo "fetch: korvelin-cmd fetch_url ($((SIZE / 1048576)) MiB body) peak memory: $((kib / 1024)) MiB; answer: $answer"
"$PROBE" "$work/home" "$url" "$probe" || true

#!/bin/sh
# fetch_url of a 256 MiB body (its length announced, and not) and of one of the largest size
# read (32 MiB) from a loopback server: peak memory of the command runner, and, in one process, the answer times of
# reachability probes to the same server while each runs.
set -eu
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
# "unsized": sent in chunks without a Content-Length, so that it is read up to the cap.
BODIES="${FETCH_BENCH_BODIES:-size-268435456 unsized-268435456 size-33554432}"
CMD="$BUILD/korvelin-cmd"
SERVER="$BUILD/korvelin-vendor-server"
PROBE="$BUILD/bench_fetch_probe"
for tool in "$CMD" "$SERVER" "$PROBE" /usr/bin/time; do
  if ! [ -x "$tool" ]; then
    echo "fetch: skipped ($tool missing)"
    exit 0
  fi
done

. bench/vendor-server.sh
start_vendor_server fetch
probe="http://127.0.0.1:$port/download/content.json"
mkdir -p "$work/home"

for body in $BODIES; do
  size="${body#*-}"
  kind="$(echo "$body" | sed 's/-.*//; s/^size$/announced/')"
  url="http://127.0.0.1:$port/files/$body/body.json"
  HOME="$work/home" XDG_STATE_HOME="$work/state" /usr/bin/time -v -o "$work/cmd.time" \
    "$CMD" fetch_url "{\"url\":\"$url\"}" >"$work/answer" 2>/dev/null || true
  kib="$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/cmd.time")"
  answer="$(head -c 100 "$work/answer")"
  echo "fetch: korvelin-cmd fetch_url ($((size / 1048576)) MiB body, $kind) peak memory: $((kib / 1024)) MiB; answer: $answer"
  "$PROBE" "$work/home" "$url" "$probe" | sed "s/^fetch: /fetch: ($((size / 1048576)) MiB body, $kind) /" || true
done

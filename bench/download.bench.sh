#!/bin/sh
# download_product through the command runner against `curl -o` of the same 1 GiB file from the
# same loopback server: throughput of each and their ratio, peak memory of each (also of a tiny
# download, the runner's idle figure), and the number and rate of "download-progress" events.
set -eu
cd "$(dirname "$0")/.."
BUILD="${BUILD:-build}"
SIZE="${DOWNLOAD_BENCH_BYTES:-1073741824}"
CMD="$BUILD/korvelin-cmd"
SERVER="$BUILD/korvelin-vendor-server"
for tool in "$CMD" "$SERVER" /usr/bin/time curl; do
  if ! [ -x "$tool" ] && ! command -v "$tool" >/dev/null 2>&1; then
    echo "download: skipped ($tool missing)"
    exit 0
  fi
done

. bench/vendor-server.sh
start_vendor_server download
url="http://127.0.0.1:$port/files/size-$SIZE/bench.bin"
tiny="http://127.0.0.1:$port/files/size-1024/tiny.bin"

mkdir -p "$work/home"
run_cmd() {  # url, time file, events file
  HOME="$work/home" XDG_STATE_HOME="$work/state" /usr/bin/time -v -o "$2" \
    "$CMD" download_product "{\"productId\":\"bench\",\"url\":\"$1\"}" >"$work/answer" 2>"$3"
  grep -q '"success":true' "$work/answer" || { echo "download: failed: $(cat "$work/answer")"; exit 1; }
}
now_ns() { date +%s%N; }
peak_kib() { sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$1" | sort -n | tail -n 1; }

run_cmd "$tiny" "$work/idle.time" "$work/idle.events"

# Two rounds, alternating, each after a sync so that neither pays for the other's writeback;
# the better round of each counts.
best() { if [ -z "$1" ] || [ "$2" -lt "$1" ]; then echo "$2"; else echo "$1"; fi; }
cmd_ns=""; curl_ns=""
for round in 1 2; do
  sync
  start=$(now_ns)
  run_cmd "$url" "$work/cmd.$round.time" "$work/cmd.events"
  cmd_ns=$(best "$cmd_ns" $(( $(now_ns) - start )))
  rm -f "$work/home/KORVELIN/downloads/bench.bin"
  sync
  start=$(now_ns)
  /usr/bin/time -v -o "$work/curl.$round.time" curl -s -o "$work/curl.bin" "$url"
  curl_ns=$(best "$curl_ns" $(( $(now_ns) - start )))
  rm -f "$work/curl.bin"
done
cat "$work/cmd.1.time" "$work/cmd.2.time" >"$work/cmd.time"
cat "$work/curl.1.time" "$work/curl.2.time" >"$work/curl.time"

events=$(grep -c '^download-progress ' "$work/cmd.events" || true)
awk -v size="$SIZE" -v cmd_ns="$cmd_ns" -v curl_ns="$curl_ns" -v events="$events" \
    -v cmd_kib="$(peak_kib "$work/cmd.time")" -v curl_kib="$(peak_kib "$work/curl.time")" \
    -v idle_kib="$(peak_kib "$work/idle.time")" 'BEGIN {
  mib = size / 1048576
  cmd_rate = mib / (cmd_ns / 1e9); curl_rate = mib / (curl_ns / 1e9)
  printf "download: download_product throughput (%d MiB): %.0f MiB/s\n", mib, cmd_rate
  printf "download: curl -o throughput (%d MiB): %.0f MiB/s\n", mib, curl_rate
  printf "download: throughput ratio download_product / curl: %.2f\n", cmd_rate / curl_rate
  printf "download: download_product peak memory: %.1f MiB (%.1f MiB above a 1 KiB download)\n", cmd_kib / 1024, (cmd_kib - idle_kib) / 1024
  printf "download: curl -o peak memory: %.1f MiB\n", curl_kib / 1024
  printf "download: download-progress events: %d\n", events
  printf "download: download-progress event rate: %.0f per second\n", events / (cmd_ns / 1e9)
}'

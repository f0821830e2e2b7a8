# Sourced by the benchmark pieces that talk to the local vendor server: a work folder of their own
# ($work, removed at exit) and the server on a free loopback port ($port, stopped at exit).
#   start_vendor_server NAME   (with $SERVER naming the server's program)
start_vendor_server() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/korvelin-$1-bench.XXXXXX")"
  server_pid=""
  trap stop_vendor_server EXIT INT TERM
  "$SERVER" --port 0 --catalog /dev/null >"$work/port" 2>/dev/null &
  server_pid=$!
  for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
  port="$(head -n 1 "$work/port")"
}

stop_vendor_server() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}

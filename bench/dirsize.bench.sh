#!/bin/sh
# downloads_dir_size over a generated tree of 100,000 files against du -sb of the same tree.
set -eu
cd "$(dirname "$0")/.."
CMD=${KORVELIN_CMD:-build/korvelin-cmd}
[ -x "$CMD" ] || { echo "dirsize: $CMD not built"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/fixtures.py tree "$work/KORVELIN/downloads"
now() { date +%s.%N; }
best() {  # the best of three runs, in seconds
  python3 - "$@" <<'PY'
import subprocess, sys, time
times = []
for _ in range(3):
    a = time.perf_counter(); subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL); times.append(time.perf_counter() - a)
print(min(times))
PY
}
t_du=$(best du -sb "$work/KORVELIN/downloads")
t_ours=$(best env HOME="$work" "$CMD" downloads_dir_size)
mkdir -p "$work/empty"
t_start=$(best env HOME="$work/empty" "$CMD" downloads_dir_size)
python3 - "$t_ours" "$t_du" "$t_start" <<'PY'
import sys
ours, du, start = map(float, sys.argv[1:])
print("dirsize: downloads_dir_size / du -sb = %.2f (%.3fs vs %.3fs, runner included)" % (ours / du, ours, du))
print("dirsize: walk alone / du -sb = %.2f (runner's own start-up of %.3fs taken off)" % ((ours - start) / du, start))
PY

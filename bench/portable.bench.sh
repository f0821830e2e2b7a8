#!/bin/sh
# install_portable against unzip -q and bsdtar -xf of one generated archive (~200 MiB, 3,000
# entries, half compressible text, half incompressible bytes). One line per figure, as ratios of
# the medians of a few rounds.
set -eu
cd "$(dirname "$0")/.."
CMD=${KORVELIN_CMD:-build/korvelin-cmd}
[ -x "$CMD" ] || { echo "portable: $CMD not built"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/Product"
python3 bench/fixtures.py archive "$work/src/Product"
(cd "$work/src" && zip -q -r "$work/bench.zip" Product)

now() { date +%s.%N; }
elapsed() { python3 -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$1" "$2"; }
# One run each is mostly the disk's write-back of the run before: the three tools take turns
# for a few rounds, each after a sync, and each keeps its median.
ROUNDS=${PORTABLE_ROUNDS:-5}
t_unzip="" t_bsdtar="" t_ours=""
round=0
while [ "$round" -lt "$ROUNDS" ]; do
  round=$((round + 1))
  sync; a=$(now); mkdir "$work/u"; unzip -q "$work/bench.zip" -d "$work/u"; b=$(now)
  t_unzip="$t_unzip $(elapsed "$a" "$b")"; rm -rf "$work/u"
  sync; a=$(now); mkdir "$work/t"; bsdtar -xf "$work/bench.zip" -C "$work/t"; b=$(now)
  t_bsdtar="$t_bsdtar $(elapsed "$a" "$b")"; rm -rf "$work/t"
  sync; a=$(now); HOME="$work" "$CMD" install_portable "{\"archivePath\":\"$work/bench.zip\",\"installDir\":\"$work/k\"}" >/dev/null; b=$(now)
  t_ours="$t_ours $(elapsed "$a" "$b")"; rm -rf "$work/k"
done
# An update: the same archive over an earlier install, where every file replaced is on the disk
# before it takes the old one's name; beside unzip -o writing into the old files, then a sync
# that puts them on the disk.
t_over="" t_unzip_over=""
HOME="$work" "$CMD" install_portable "{\"archivePath\":\"$work/bench.zip\",\"installDir\":\"$work/k\"}" >/dev/null
mkdir "$work/u"; unzip -q "$work/bench.zip" -d "$work/u"
round=0
while [ "$round" -lt "$ROUNDS" ]; do
  round=$((round + 1))
  sync; a=$(now); unzip -q -o "$work/bench.zip" -d "$work/u"; sync; b=$(now)
  t_unzip_over="$t_unzip_over $(elapsed "$a" "$b")"
  sync; a=$(now); HOME="$work" "$CMD" install_portable "{\"archivePath\":\"$work/bench.zip\",\"installDir\":\"$work/k\"}" >/dev/null; b=$(now)
  t_over="$t_over $(elapsed "$a" "$b")"
done
python3 - "$t_ours" "$t_unzip" "$t_bsdtar" "$t_over" "$t_unzip_over" <<'PY'
import statistics, sys
ours, unzip, bsdtar, over, unzip_over = (statistics.median(map(float, runs.split())) for runs in sys.argv[1:])
print("portable: install_portable / unzip -q = %.2f (%.3fs vs %.3fs)" % (ours / unzip, ours, unzip))
print("portable: install_portable / bsdtar -xf = %.2f (%.3fs vs %.3fs)" % (ours / bsdtar, ours, bsdtar))
print("portable: install_portable over an earlier install / unzip -o + sync = %.2f (%.3fs vs %.3fs)"
      % (over / unzip_over, over, unzip_over))
PY

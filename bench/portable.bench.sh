#!/bin/sh
# install_portable against unzip -q and bsdtar -xf of one generated archive (~200 MiB, 3,000
# entries, half compressible text, half incompressible bytes). One line per figure, as ratios.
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
sync
a=$(now); mkdir "$work/u"; unzip -q "$work/bench.zip" -d "$work/u"; b=$(now)
t_unzip=$(elapsed "$a" "$b"); rm -rf "$work/u"
a=$(now); mkdir "$work/t"; bsdtar -xf "$work/bench.zip" -C "$work/t"; b=$(now)
t_bsdtar=$(elapsed "$a" "$b"); rm -rf "$work/t"
a=$(now); HOME="$work" "$CMD" install_portable "{\"archivePath\":\"$work/bench.zip\",\"installDir\":\"$work/k\"}" >/dev/null; b=$(now)
t_ours=$(elapsed "$a" "$b")
python3 - "$t_ours" "$t_unzip" "$t_bsdtar" <<'PY'
import sys
ours, unzip, bsdtar = map(float, sys.argv[1:])
print("portable: install_portable / unzip -q = %.2f (%.3fs vs %.3fs)" % (ours / unzip, ours, unzip))
print("portable: install_portable / bsdtar -xf = %.2f (%.3fs vs %.3fs)" % (ours / bsdtar, ours, bsdtar))
PY

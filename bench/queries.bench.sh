#!/bin/sh
# The three queries that stay on the main thread, against one frame (16 ms): is_installed and
# get_installed_version on a product folder of 3,000 entries and a real Windows executable where
# the system has one, find_installed_exe without a hit (every one of its probes).
set -eu
cd "$(dirname "$0")/.."
BENCH=${BUILD:-build}/bench_queries
[ -x "$BENCH" ] || { echo "queries: $BENCH not built"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
product="$work/KORVELIN/Product"
python3 - "$product" <<'PY'
import os, sys
root = sys.argv[1]
os.makedirs(root)
for i in range(3000):
    if i % 3 == 0:
        os.makedirs(os.path.join(root, "data%04d" % i))
    else:
        with open(os.path.join(root, "file%04d.%s" % (i, "dll" if i % 2 else "pak")), "wb") as f:
            f.write(b"x" * 100)
PY
pe=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/regedit.exe
if [ -f "$pe" ]; then cp "$pe" "$product/Product.exe"; else printf 'MZ' >"$product/Product.exe"; fi
"$BENCH" "$work" "$product"

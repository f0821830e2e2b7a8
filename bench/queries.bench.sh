#!/bin/sh
# The three queries that stay on the main thread, against one frame (16 ms): is_installed and
# get_installed_version on a product folder of 3,000 entries, find_installed_exe without a hit
# (every one of its probes). The runner's own start-up is taken off.
set -eu
cd "$(dirname "$0")/.."
CMD=${KORVELIN_CMD:-build/korvelin-cmd}
[ -x "$CMD" ] || { echo "queries: $CMD not built"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
product="$work/KORVELIN/Product"
python3 - "$product" <<'PY'
import os, sys
root = sys.argv[1]
for i in range(3000):
    d = os.path.join(root, "data%04d" % i) if i % 3 == 0 else None
    if d:
        os.makedirs(d)
    else:
        with open(os.path.join(root, "file%04d.%s" % (i, "dll" if i % 2 else "pak")), "wb") as f:
            f.write(b"x" * 100)
PY
# A real Windows executable with a version resource, where the system has one.
pe=$(ls /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/winecfg.exe 2>/dev/null || true)
if [ -n "$pe" ]; then cp "$pe" "$product/Product.exe"; else printf 'MZ' >"$product/Product.exe"; fi
python3 - "$CMD" "$work" "$product" "${pe:+real}" <<'PY'
import json, os, subprocess, sys, time
cmd, home, product, real = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
env = dict(os.environ, HOME=home)
def best(name, args, runs=15):
    times = []
    for _ in range(runs):
        a = time.perf_counter()
        subprocess.run([cmd, name, json.dumps(args)], check=True, stdout=subprocess.DEVNULL, env=env)
        times.append(time.perf_counter() - a)
    return min(times) * 1000
start = best("is_installed", {"installDir": "/nonexistent/korvelin"})
for name, args, what in [
    ("is_installed", {"installDir": product}, "3,000 entries"),
    ("get_installed_version", {"installDir": product}, "3,000 entries, " + ("a real version resource" if real else "no version resource")),
    ("find_installed_exe", {"exeName": "korvelin-no-such-product"}, "no hit, every probe"),
]:
    print("queries: %s (%s): %.1f ms on the main thread (goal <= 16; runner's start-up of %.1f ms taken off)"
          % (name, what, max(best(name, args) - start, 0.0), start))
PY

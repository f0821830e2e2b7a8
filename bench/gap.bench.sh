#!/bin/sh
# The launcher's longest main-loop gap while its page runs downloads_dir_size over a 100,000-file
# downloads tree and install_portable of the ~200 MiB archive (the trees of dirsize and portable).
set -eu
cd "$(dirname "$0")/.."
LAUNCHER=${KORVELIN_LAUNCHER:-build/korvelin-launcher}
for tool in "$LAUNCHER" Xvfb WebKitWebDriver node zip; do
  if ! [ -x "$tool" ] && ! command -v "$tool" >/dev/null 2>&1; then
    echo "gap: skipped ($tool missing)"
    exit 0
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/fixtures.py tree "$work/home/KORVELIN/downloads"
mkdir -p "$work/src/Product"
python3 bench/fixtures.py archive "$work/src/Product"
(cd "$work/src" && zip -q -r "$work/bench.zip" Product)
rm -rf "$work/src"
node bench/gap-bench.mjs --launcher "$LAUNCHER" --home "$work/home" --archive "$work/bench.zip"

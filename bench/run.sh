#!/bin/sh
# Runs every benchmark piece (bench/*.bench.sh) in order; each prints one line per figure.
set -eu
cd "$(dirname "$0")/.."
for piece in bench/*.bench.sh; do
  [ -e "$piece" ] || continue
  sh "$piece"
done

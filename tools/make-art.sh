#!/bin/sh
# Renders the artwork kept as sources in the repository (page images, application icons).
set -eu
cd "$(dirname "$0")/.."

art=web/art
pub=web/public
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

svg() { rsvg-convert --format=png --width="$2" --height="$3" --keep-aspect-ratio "$art/$1" -o "$4"; }

svg logo.svg 1024 1024 "$pub/logo.png"
svg layer2.svg 967 982 "$pub/layer2.png"
svg velmora-logo.svg 50 46 "$pub/velmora-logo.png"

mkdir -p icons
svg logo.svg 32 32 icons/32x32.png
svg logo.svg 128 128 icons/128x128.png
svg logo.svg 256 256 icons/128x128@2x.png

for s in 16 24 32 48 64 128 256 512 1024; do svg logo.svg "$s" "$s" "$tmp/$s.png"; done
# Six images in the Windows icon group.
convert "$tmp/16.png" "$tmp/24.png" "$tmp/32.png" "$tmp/48.png" "$tmp/64.png" "$tmp/256.png" icons/icon.ico
node "$art/icns.mjs" icons/icon.icns \
  "ic07=$tmp/128.png" "ic08=$tmp/256.png" "ic09=$tmp/512.png" "ic10=$tmp/1024.png"

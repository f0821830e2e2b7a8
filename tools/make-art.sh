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
# The intro's coin at twice its shown size (280 px): each of its 30 composited layers holds the
# whole decoded image, so the full-size ones cost about 100 MB more.
svg logo.svg 560 560 "$pub/logo-560.png"
svg layer2.svg 551 560 "$pub/layer2-560.png"

mkdir -p icons
svg logo.svg 32 32 icons/32x32.png
svg logo.svg 128 128 icons/128x128.png
svg logo.svg 256 256 icons/128x128@2x.png

for s in 16 24 32 48 64 128 256 512 1024; do svg logo.svg "$s" "$s" "$tmp/$s.png"; done
# Six images in the Windows icon group.
convert "$tmp/16.png" "$tmp/24.png" "$tmp/32.png" "$tmp/48.png" "$tmp/64.png" "$tmp/256.png" icons/icon.ico
node "$art/icns.mjs" icons/icon.icns \
  "ic07=$tmp/128.png" "ic08=$tmp/256.png" "ic09=$tmp/512.png" "ic10=$tmp/1024.png"

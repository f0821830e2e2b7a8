#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time (FUZZ_SECONDS, default 30).
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR=${FUZZ_BUILD:-build-fuzz}
SECONDS_EACH=${FUZZ_SECONDS:-30}
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVELIN_FUZZ=ON \
  -DKORVELIN_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target fuzz_pe_version fuzz_archive_paths fuzz_pe_seeds

work="$BUILD_DIR/fuzz-corpus"
mkdir -p "$work/pe" "$work/archive"
"$BUILD_DIR/fuzz_pe_seeds" "$work/pe"
printf 'Tool/\nTool/bin/tool.exe\n__MACOSX/Tool/._a\n../evil.dll\nC:evil.dll\n./docs/a.txt' > "$work/archive/seed0"

"$BUILD_DIR/fuzz_pe_version" -artifact_prefix="$work/" -max_total_time="$SECONDS_EACH" -max_len=4096 "$work/pe"
"$BUILD_DIR/fuzz_archive_paths" -artifact_prefix="$work/" -max_total_time="$SECONDS_EACH" "$work/archive"
echo "fuzz: no failures in ${SECONDS_EACH}s per target"

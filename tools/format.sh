#!/bin/sh
# Formats the C++ sources (src, tests, tools, bench, fuzz) in place by .clang-format;
# with --check, changes nothing and lists each line that differs (what `make lint` runs).
# Versions break lines differently: clang-format 14 (Debian 12's) is taken when it is there.
set -eu
cd "$(dirname "$0")/.."
CLANG_FORMAT="${CLANG_FORMAT:-$(command -v clang-format-14 || echo clang-format)}"
files=$(find src tests tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
if [ "${1:-}" = "--check" ]; then
  # shellcheck disable=SC2086
  "$CLANG_FORMAT" --dry-run --Werror $files && exit 0
  echo "The C++ sources above differ from .clang-format: tools/format.sh formats them." >&2
  exit 1
fi
# shellcheck disable=SC2086
exec "$CLANG_FORMAT" -i $files

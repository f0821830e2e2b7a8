#!/bin/sh
# Checks what docs/ARCHITECTURE.md says of the tree where a script can check it:
# - the layer rule: which folders of src/ a file may include from (a lower layer never includes
#   a higher one, and the shell's neutral part includes neither backend);
# - the system boundary: headers of the operating system or of a toolkit are included only in
#   src/platform and in the shell backend of that toolkit;
# - the folder list: every folder of src/, tests/ and web/src/ is in the document's list and every
#   folder listed exists, and the test folders mirror src/.
# Prints each finding and exits 1 when there is one. Run by `make lint`.
set -eu
cd "$(dirname "$0")/.."
doc=docs/ARCHITECTURE.md
findings=$(mktemp)
trap 'rm -f "$findings"' EXIT

finding() { printf '%s\n' "$*" >>"$findings"; }

sources() { find "$@" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.in' \) | LC_ALL=C sort; }

# The quoted includes of the files of `$1` (a folder, or a file list after --files) that name one
# of the folders given after it.
forbid() {
  place=$1
  shift
  pattern=$(printf '%s|' "$@")
  pattern="^#include \"(${pattern%|})/"
  for file in $(sources "$place"); do
    case $place in src/shell) case $file in src/shell/gtk/* | src/shell/win32/*) continue ;; esac ;; esac
    grep -nE "$pattern" "$file" | while IFS= read -r line; do
      finding "$file:${line%%:*}: ${line#*:} (src/${place#src/} may not include that layer)"
    done
  done
}

# Bottom to top: the base files and the platform, the runtime and the network, the commands, the
# dispatcher, the configuration, the shell and its backends; main.cpp starts it all.
forbid src/platform commands ipc net runtime shell app
forbid src/runtime commands ipc net shell app
forbid src/net commands ipc runtime shell app
forbid src/commands ipc shell app
forbid src/ipc shell app
forbid src/app commands ipc net runtime shell
forbid src/shell shell/gtk shell/win32
forbid src/shell/gtk shell/win32
forbid src/shell/win32 shell/gtk
for file in src/*.cpp src/*.h; do
  [ "$file" = src/main.cpp ] && continue
  grep -nE '^#include "(commands|ipc|net|runtime|shell|app)/' "$file" | while IFS= read -r line; do
    finding "$file:${line%%:*}: ${line#*:} (the base files include only each other and src/platform)"
  done
done

# Angle-bracket includes: the C++ standard library's own headers have no ".h"; of the others only
# the libraries named here are taken outside src/platform, each where it is used.
libraries_everywhere='zip\.h|curl/[a-z_]+\.h|nlohmann/[a-z_]+\.hpp'
for file in $(sources src); do
  case $file in
    src/platform/*) continue ;;
    src/shell/gtk/*) allowed="$libraries_everywhere|gtk/gtk\\.h|webkit2/webkit2\\.h|gdk/[a-z0-9_]+\\.h|glib\\.h|gio/[a-z_]+\\.h" ;;
    src/shell/win32/*) allowed="$libraries_everywhere|[A-Za-z0-9_]+\\.h" ;;
    *) allowed=$libraries_everywhere ;;
  esac
  grep -nE '^#include <[^>]*\.h(pp)?>' "$file" | grep -vE "^[0-9]+:#include <($allowed)>" | while IFS= read -r line; do
    finding "$file:${line%%:*}: ${line#*:} (a system header outside src/platform and the shell backends)"
  done || true
done

# The folder list: the lines of the document's folder block that begin with a folder of src/ or
# tests/, against the folders on disk.
if [ ! -f "$doc" ]; then
  finding "$doc: missing"
else
  listed=$(mktemp)
  present=$(mktemp)
  trap 'rm -f "$findings" "$listed" "$present"' EXIT
  awk '/^<!-- folders -->/{on=1; next} /^<!-- \/folders -->/{on=0} on' "$doc" |
    grep -oE '^(src|tests|web/src)/[A-Za-z0-9_./-]*/' | sed 's#/$##' | LC_ALL=C sort -u >"$listed"
  # Folders that hold a file at some depth: git keeps no empty one.
  find src tests web/src -type f ! -path 'tests/windows/*/*' ! -path 'tests/e2e/*/*' | sed 's#/[^/]*$##' |
    awk -F/ '{ path = $1; for (i = 2; i <= NF; i++) { path = path "/" $i; print path } }' | grep -vx 'web\|web/src' |
    LC_ALL=C sort -u >"$present"
  LC_ALL=C comm -13 "$listed" "$present" | while IFS= read -r dir; do
    finding "$dir: a folder that $doc does not list"
  done
  LC_ALL=C comm -23 "$listed" "$present" | while IFS= read -r dir; do
    finding "$doc: lists $dir, which is not in the tree"
  done
fi

# Tests mirror src/: a folder of tests/ (but the ones of their own kind) is a folder of src/.
for dir in $(find tests -mindepth 1 -type d | LC_ALL=C sort); do
  case $dir in tests/windows | tests/windows/* | tests/e2e | tests/e2e/* | tests/support | tests/data | tests/tools) continue ;; esac
  [ -d "src/${dir#tests/}" ] || finding "$dir: no folder src/${dir#tests/} for these tests to mirror"
done

if [ -s "$findings" ]; then
  cat "$findings" >&2
  echo "The tree and $doc disagree on the lines above." >&2
  exit 1
fi

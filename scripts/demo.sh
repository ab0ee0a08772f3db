#!/usr/bin/env bash
# scripts/demo.sh [game folder]: installs what the build needs, builds the
# Release build and shows the package tool at work. Without a game folder it
# writes a small sample package with the test package builder and prints its
# header and export table; with one, it prints the header of the game's first
# package file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release
pkg=build/release/tools/pkg/qv7-pkg

if [ $# -ge 1 ]; then
  folder=$1
  if [ ! -d "$folder" ]; then
    echo "error: $folder: not a folder" >&2
    exit 1
  fi
  # The folders and extensions the package set indexes, letter case ignored;
  # the first package is the first path in byte order.
  first=$(
    for dir in "$folder"/*/; do
      case "$(basename "$dir" | tr '[:upper:]' '[:lower:]')" in
        maps|music|system|sounds|textures|animations|staticmeshes) ;;
        *) continue ;;
      esac
      for file in "$dir"*; do
        [ -f "$file" ] || continue
        ext=$(printf '%s' "${file##*.}" | tr '[:upper:]' '[:lower:]')
        case "$ext" in
          u|unr|utx|usx|ukx|uax|umx|???_u|???_unr|???_utx|???_usx|???_ukx|???_uax|???_umx)
            printf '%s\n' "${file%/}" ;;
        esac
      done
    done | LC_ALL=C sort | head -n 1
  )
  if [ -z "$first" ]; then
    echo "error: no package files found under $folder" >&2
    exit 1
  fi
  echo "== qv7-pkg info $first"
  "$pkg" info "$first"
  exit 0
fi

sample=build/release/demo/Sample.utx
mkdir -p "$(dirname "$sample")"
build/release/tests/support/tools/qv7-make-sample "$sample"
echo "== qv7-pkg info $sample"
"$pkg" info "$sample"
echo
echo "== qv7-pkg exports $sample"
"$pkg" exports "$sample"

#!/usr/bin/env bash
# scripts/demo.sh [game folder [map]]: installs what the build needs, builds
# the Release build and renders a map of a game to a PNG image with
# `qv7-view shot`. Without arguments it first generates the project's demo
# game (build/demo-game) and renders its map Demo from the map's player start.
# It prints the path of the image it wrote.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release
view=build/release/tools/view/qv7-view

if [ $# -ge 1 ]; then
  folder=$1
  map=${2:-Demo}
  if [ ! -d "$folder" ]; then
    echo "error: $folder: not a folder" >&2
    exit 1
  fi
else
  folder=build/demo-game
  map=Demo
  rm -rf "$folder"
  build/release/tests/support/tools/qv7-make-demo-game "$folder"
fi

out=build/demo/$map.png
mkdir -p "$(dirname "$out")"
"$view" shot "$folder" "$map" "$out"
echo "$root/$out"

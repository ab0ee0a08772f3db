#!/usr/bin/env bash
# scripts/demo.sh [game folder [map]]: installs what the build needs, builds
# the Release programs in build/release and renders a map of a game to a PNG
# image with `qv7-view shot`. Without arguments it first generates the
# project's demo game (build/demo-game) and renders its map Demo from the
# map's player start, then plays the map for 120 ticks with `qv7-view play`
# and renders the live level as the player sees it. It prints the paths of
# the two images it wrote (no display is needed), then on the error stream
# the `qv7-view live` command line that plays the map in a window.
#
# It builds only what it and the README's next commands run: the three
# programs and the demo-game generator, not the tests, benchmarks or fuzz
# targets (`bash scripts/test.sh` builds and runs those). A build/release
# that already holds a full build is reused as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
build=build/release
targets=(qv7-view qv7-run qv7-pkg qv7-make-demo-game)
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -- "${targets[@]}"
view=$build/tools/view/qv7-view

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
  "$build/tests/support/tools/qv7-make-demo-game" "$folder"
fi

# The static level from the map's player start.
shot=build/demo/$map.png
mkdir -p "$(dirname "$shot")"
"$view" shot "$folder" "$map" "$shot"

# The same map played for 120 ticks: live actors, particles and the HUD, from
# the game's own camera.
played=build/demo/$map-play.png
rm -f "$played"
if ! "$view" play "$folder" "$map" "$played" 120; then
  echo "$root/$shot"
  echo "error: playing $map failed; only the static image was written" >&2
  exit 1
fi
echo "$root/$shot"
echo "$root/$played"
# What to try next: the same map in a window, at the keys. It needs a
# display; on a machine without one, a virtual display shows nothing but
# runs it all the same.
live="$view live $folder $map"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "next, play it in a window: $live" >&2
else
  echo "next, play it in a window (this session has no display): xvfb-run -s '-screen 0 1280x720x24' $live" >&2
fi

#!/usr/bin/env bash
# bench/live_timing.sh [build dir] [frames]: the live loop's frame time on the
# demo game's map at 1280x720 under a virtual display (Xvfb, started here on
# a display number it picks), over `frames` presented frames (default 300)
# after a warm-up of 30. One tick per frame (QV7_LIVE_FIXED), so every frame
# carries a tick, its extraction, its recording and its presentation; the
# figures are QV7_LIVE_TIMES's: the median and 99th percentile frame time,
# then the median of each part. QV7_SIZE overrides the size. Figures depend
# on the machine's load, which is printed before and after.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
frames=${2:-300}
view=$build/tools/view/qv7-view
maker=$build/tests/support/tools/qv7-make-demo-game
source "$root/bench/timing_helpers.sh"
require_programs "$view" "$maker"
command -v Xvfb >/dev/null || { echo "error: Xvfb is not installed" >&2; exit 1; }

work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
"$maker" "$work/game" >/dev/null

# Xvfb writes its display number to the descriptor once it listens.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "error: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# The warm-up fills Mesa's shader cache and the driver's pipelines.
QV7_LIVE_FIXED=1 QV7_LIVE_FRAMES=30 QV7_SIZE=${QV7_SIZE:-1280x720} "$view" live "$work/game" Demo >/dev/null
QV7_LIVE_FIXED=1 QV7_LIVE_FRAMES="$frames" QV7_LIVE_TIMES=1 QV7_SIZE=${QV7_SIZE:-1280x720} \
  "$view" live "$work/game" Demo 2>&1 >/dev/null | grep '^live times'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

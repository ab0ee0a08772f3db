#!/usr/bin/env bash
# bench/view_play_timing.sh [build dir] [runs]: times `qv7-view play` of the
# demo game's map Demo after 120 ticks and `qv7-view pose` of the demo
# figure's Walk frame 10 as whole processes, the median of `runs` runs each
# (default 10), after one unmeasured run of each that warms the shader
# cache; then prints what QV7_SOAK=60 reports of the play command. Figures
# depend on the machine's load, which is printed before and after.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/rel}" && pwd)
runs=${2:-10}
view=$build/tools/view/qv7-view
maker=$build/tests/support/tools/qv7-make-demo-game
source "$root/bench/timing_helpers.sh"
require_programs "$view" "$maker"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/game" >/dev/null

play=(play "$work/game" Demo "$work/play.png" 120)
pose=(pose "$work/game" DemoFigures DemoFigure "$work/pose.png" Walk 10)
time_command() { time_process "$view" "$@"; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
time_command "${play[@]}" >/dev/null
time_command "${pose[@]}" >/dev/null
: >"$work/play"
: >"$work/pose"
for _ in $(seq "$runs"); do
  time_command "${play[@]}" >>"$work/play"
  time_command "${pose[@]}" >>"$work/pose"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-22s %9s\n" "command" "ms"
printf "%-22s %9s\n" "play Demo 120" "$(median <"$work/play")"
printf "%-22s %9s\n" "pose DemoFigure Walk" "$(median <"$work/pose")"
QV7_SOAK=60 "$view" "${play[@]}" 2>&1 >/dev/null | grep '^soak: '

#!/usr/bin/env bash
# bench/run_level_timing.sh [build dir] [runs]: times `qv7-run level` on the
# demo game's map as a whole process with 600 ticks and with 0 ticks, the
# median of `runs` runs each (default 20), and the ticks per second that
# the difference gives (start-up excluded), against real time at 60 ticks
# per second. Figures depend on the machine's load, printed before and after.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/rel}" && pwd)
runs=${2:-20}
ticks=600
runner=$build/tools/run/qv7-run
maker=$build/tests/support/tools/qv7-make-demo-game
source "$root/bench/timing_helpers.sh"
require_programs "$runner" "$maker"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/game" >/dev/null

time_level() { time_process "$runner" level "$work/game" Demo "$1"; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/with" ; : >"$work/without"
for _ in $(seq "$runs"); do
  time_level "$ticks" >>"$work/with"
  time_level 0 >>"$work/without"
done
with=$(median 2 <"$work/with")
without=$(median 2 <"$work/without")
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v w="$with" -v o="$without" -v t="$ticks" 'BEGIN {
  printf "qv7-run level Demo %d: %8.2f ms (median)\n", t, w
  printf "qv7-run level Demo 0:   %8.2f ms (median)\n", o
  d = w - o
  if (d <= 0) { print "ticks: below the measurement noise"; exit }
  printf "ticks alone:            %8.2f ms, %.0f ticks/s, %.0fx real time\n", d, t / (d / 1000), (t / 60) / (d / 1000)
}'

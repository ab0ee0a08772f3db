#!/usr/bin/env bash
# bench/shot_timing.sh [build dir] [runs]: times `qv7-view shot` of the demo
# game's map as a whole process and phase by phase, the median of `runs`
# runs each (default 10), and prints one table in milliseconds.
#
# The whole-process figure runs the build's qv7-view. With QV7_VIEW_BASELINE
# set to another qv7-view program, that one is timed too, each of its runs
# right after one of the build's, so that both see the same machine load.
# The phase figures come from the build's qv7-shot-phases, which takes the
# shot command's steps one by one; process start-up is the time from the
# launch to main, process exit the time from leaving main to the end.
# Figures depend on the machine's load, which is printed before and after.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/rel}" && pwd)
runs=${2:-10}
view=$build/tools/view/qv7-view
phases=$build/bench/qv7-shot-phases
maker=$build/tests/support/tools/qv7-make-demo-game
source "$root/bench/timing_helpers.sh"
require_programs "$view" "$phases" "$maker"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/game" >/dev/null

# The shot's own lines go to standard output: only the time may reach the
# figures' file.
time_shot() { time_process "$1" shot "$work/game" Demo "$work/shot.png"; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/whole"
: >"$work/baseline"
: >"$work/phases"
for _ in $(seq "$runs"); do
  time_shot "$view" >>"$work/whole"
  if [ -n "${QV7_VIEW_BASELINE:-}" ]; then time_shot "$QV7_VIEW_BASELINE" >>"$work/baseline"; fi
done
for _ in $(seq "$runs"); do
  start=$EPOCHREALTIME
  "$phases" "$work/game" Demo "$work/phases.png" >"$work/run"
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" '
    $1 == "main_entry_ns" { printf "process_start %.3f\n", $2 / 1e6 - s * 1000; next }
    $1 == "main_exit_ns" { exit_ns = $2; next }
    { print }
    END { printf "process_exit %.3f\n", e * 1000 - exit_ns / 1e6 }' "$work/run" >>"$work/phases"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

printf "%-22s %9s\n" "phase" "ms"
for phase in $(awk '!seen[$1]++ { print $1 }' "$work/phases"); do
  printf "%-22s %9s\n" "$phase" "$(awk -v p="$phase" '$1 == p { print $2 }' "$work/phases" | median)"
done
printf "%-22s %9s\n" "whole process" "$(median <"$work/whole")"
if [ -s "$work/baseline" ]; then
  printf "%-22s %9s\n" "whole process, baseline" "$(median <"$work/baseline")"
fi

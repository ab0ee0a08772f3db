#!/usr/bin/env bash
# bench/soak_memory.sh [build dir] [frame counts...]: runs `qv7-view play` of
# the demo game's map Demo for 5 ticks with QV7_SOAK set to each count
# (default 0 2000 20000 200000) as a whole process, and prints each run's
# peak resident memory (`/usr/bin/time -f %M`), its wall time and the bytes
# the peak grew by per frame over the run without a soak. Peak memory should
# stay flat in the number of frames: the soak keeps five samples, and what
# the world keeps of a run (the script log, the sound queue) is capped. Then
# `qv7-run level` over as many ticks as the longest soak, for the growth that
# is the level's own (the actors its scripts spawn), which a soak shares.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
shift $(($# > 0 ? 1 : 0))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(0 2000 20000 200000)
view=$build/tools/view/qv7-view
runner=$build/tools/run/qv7-run
maker=$build/tests/support/tools/qv7-make-demo-game
source "$root/bench/timing_helpers.sh"
require_programs "$view" "$runner" "$maker" /usr/bin/time

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/game" >/dev/null

# The peak of a run without a soak, the base of the growth per frame.
QV7_SOAK=0 /usr/bin/time -o "$work/time" -f '%M %e' "$view" play "$work/game" Demo "$work/play.png" 5 \
  >/dev/null 2>&1
read -r base_kib _ <"$work/time"

printf '%10s %10s %9s %16s\n' frames "peak MiB" "wall s" "bytes per frame"
for frames in "${counts[@]}"; do
  QV7_SOAK=$frames /usr/bin/time -o "$work/time" -f '%M %e' "$view" play "$work/game" Demo "$work/play.png" 5 \
    >/dev/null 2>&1
  read -r peak_kib wall <"$work/time"
  awk -v f="$frames" -v k="$peak_kib" -v b="$base_kib" -v w="$wall" 'BEGIN {
    per = f > 0 ? sprintf("%.0f", (k - b) * 1024 / f) : "-"
    printf "%10d %10.1f %9s %16s\n", f, k / 1024, w, per }'
done

longest=0
for frames in "${counts[@]}"; do [ "$frames" -le "$longest" ] || longest=$frames; done
if [ "$longest" -gt 0 ]; then
  /usr/bin/time -o "$work/time" -f '%M' "$runner" level "$work/game" Demo 5 >/dev/null 2>&1
  read -r level_base <"$work/time"
  /usr/bin/time -o "$work/time" -f '%M' "$runner" level "$work/game" Demo $((longest + 5)) >/dev/null 2>&1
  read -r level_peak <"$work/time"
  awk -v f="$longest" -v k="$level_peak" -v b="$level_base" 'BEGIN {
    printf "qv7-run level, %d ticks more: peak %.1f MiB, %.0f bytes per tick\n", f, k / 1024, (k - b) * 1024 / f }'
fi

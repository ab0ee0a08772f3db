#!/usr/bin/env bash
# bench/audio_out_memory.sh [build dir] [ticks...]: runs `qv7-run level` on
# the demo game's Demo map for each tick count (50000 and 250000 by
# default), once without QV7_AUDIO_OUT and once with it, and prints each
# run's peak resident memory (`/usr/bin/time -f %M`), its wall time and the
# size of the WAV file. The mix is streamed to its file as it is made, so
# the peak stays flat in the number of ticks: with the switch, 250000 ticks
# must stay under 100 MiB.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
shift || true
ticks=("$@")
[ ${#ticks[@]} -gt 0 ] || ticks=(50000 250000)
runner=$build/tools/run/qv7-run
maker=$build/tests/support/tools/qv7-make-demo-game
source "$root/bench/timing_helpers.sh"
require_programs "$runner" "$maker" /usr/bin/time

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/game" >/dev/null

printf '%8s %-14s %10s %9s %12s\n' ticks QV7_AUDIO_OUT "peak MiB" "wall s" "WAV bytes"
for n in "${ticks[@]}"; do
  for mode in off on; do
    rm -f "$work/mix.wav"
    if [ "$mode" = on ]; then
      QV7_AUDIO_OUT="$work/mix.wav" /usr/bin/time -o "$work/time" -f '%M %e' \
        "$runner" level "$work/game" Demo "$n" >/dev/null 2>"$work/err"
      size=$(stat -c %s "$work/mix.wav")
    else
      env -u QV7_AUDIO_OUT /usr/bin/time -o "$work/time" -f '%M %e' \
        "$runner" level "$work/game" Demo "$n" >/dev/null 2>"$work/err"
      size=-
    fi
    read -r peak_kib wall < <(tail -n 1 "$work/time")
    awk -v n="$n" -v m="$mode" -v k="$peak_kib" -v w="$wall" -v s="$size" \
      'BEGIN { printf "%8s %-14s %10.1f %9s %12s\n", n, m, k / 1024, w, s }'
  done
done

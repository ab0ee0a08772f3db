#!/usr/bin/env bash
# bench/hostile_memory.sh [build dir] [ticks]: runs `qv7-run level` on each
# map of the hostile-script game (qv7-make-hostile-game: one endless loop
# per map, in its actor's PostBeginPlay) as a whole process, and prints
# each run's peak resident memory (`/usr/bin/time -f %M`), its wall time,
# its CPU time (user + system), its exit code and the script error that
# ended the loop. Every case must stay under 1 GiB and 10 s of CPU. The
# runs are held to 8 GiB of address space, so a case that has lost its cap
# fails instead of taking the machine down.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/rel}" && pwd)
ticks=${2:-60}
runner=$build/tools/run/qv7-run
maker=$build/tests/support/tools/qv7-make-hostile-game
source "$root/bench/timing_helpers.sh"
require_programs "$runner" "$maker" /usr/bin/time

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t cases < <("$maker" "$work/game")

printf '%-22s %10s %9s %9s %5s  %s\n' case "peak MiB" "wall s" "cpu s" exit \
  "what it does; the error that ended it"
for line in "${cases[@]}"; do
  map=${line%%$'\t'*}
  what=${line#*$'\t'}
  status=0
  ( ulimit -v 8388608
    /usr/bin/time -o "$work/time" -f '%M %e %U %S' "$runner" level "$work/game" "$map" "$ticks" >"$work/out" 2>"$work/err"
  ) || status=$?
  # A run killed by a signal has time's note on that before the figures.
  read -r peak_kib wall user sys < <(tail -n 1 "$work/time") || { peak_kib=0; wall=?; user=0; sys=0; }
  # The first row of the script-error table: its count, where and what.
  error=$(awk '/ script errors, [0-9]+ kinds:$/ { getline; sub(/^ +/, ""); print; exit }' "$work/out")
  awk -v m="$map" -v k="$peak_kib" -v w="$wall" -v u="$user" -v y="$sys" -v s="$status" \
    -v d="$what" -v e="$error" \
    'BEGIN { printf "%-22s %10.1f %9s %9.2f %5s  %s; %s\n", m, k / 1024, w, u + y, s, d, e }'
done

#!/usr/bin/env bash
# scripts/fuzz.sh [seconds]: builds the libFuzzer targets in the clang
# sanitizer build, build/asan (whose libraries carry the coverage hooks; its
# tests link the same libraries), and runs every target for the given time
# on its seeds, side by side: one target per core, each for its full time
# (three quick ones for a third of it, see below).
# At the end it prints, per target, the coverage counters it was built with
# and the edges it reached, so a loss of reach shows in every log. Any finding fails the run; its reproducer is kept under
# build/asan/findings.
#
# QV7_FUZZ_JOBS caps how many targets run at once (default: one per core).
# QV7_FUZZ_TARGETS limits the run to the named targets (space-separated).
# A unit past 10 s, or memory past the target's share of the machine (at most
# 2 GiB), fails the run and names the input libFuzzer saved for it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
jobs=${QV7_FUZZ_JOBS:-$(nproc)}
build=build/asan
source scripts/sanitize_options.sh

# Built through scripts/build.sh so the build is timed as a phase of its own.
QV7_BUILD_PHASE="build fuzz" bash scripts/build.sh "$build" "${sanitize_options[@]}" -- fuzz_targets

if [ -n "${QV7_FUZZ_TARGETS:-}" ]; then
  read -r -a names <<<"$QV7_FUZZ_TARGETS"
else
  names=()
  for target in "$build"/fuzz/fuzz_*; do
    [ -x "$target" ] && names+=("$(basename "$target")")
  done
fi
[ ${#names[@]} -gt 0 ] || { echo "no fuzz targets built" >&2; exit 1; }

# Any unit that runs past unit_timeout seconds fails the run, as does a
# target whose memory grows past its share of the machine: libFuzzer's own
# limits (20 minutes a unit, 2 GiB) would let an input that stalls a level
# for minutes, or targets that together outgrow the machine, pass as "ok".
# The timeout is for the sanitizer build, whose slowest targets take well
# under a second a unit.
unit_timeout=10
at_once=$((jobs < ${#names[@]} ? jobs : ${#names[@]}))
memory_mb=$(awk '/^MemTotal:/ { print int($2 / 1024) }' /proc/meminfo)
rss_limit_mb=$((memory_mb * 3 / 4 / at_once))
[ "$rss_limit_mb" -le 2048 ] || rss_limit_mb=2048

logs=$build/logs
rm -rf "$logs"
mkdir -p "$logs" "$build/findings"

# One target's run. Seeds are written fresh each time (QV7_FUZZ_SEEDS) beside
# the corpus the earlier runs grew; the dictionary is used when the target has one.
fuzz_one() {
  local name=$1 target=$build/fuzz/$1 target_seconds=$2
  local corpus=$build/corpus/$name seeds=$build/seeds/$name
  rm -rf "$seeds"
  mkdir -p "$corpus" "$seeds"
  local args=(-max_total_time="$target_seconds" -timeout="$unit_timeout" -rss_limit_mb="$rss_limit_mb"
    -print_final_stats=1 -artifact_prefix="$build/findings/$name-")
  [ -f "$target.dict" ] && args+=(-dict="$target.dict")
  if QV7_FUZZ_SEEDS="$seeds" "$target" "${args[@]}" "$corpus" "$seeds" >"$logs/$name.log" 2>&1; then
    echo ok >"$logs/$name.status"
  else
    echo failed >"$logs/$name.status"
  fi
}

# Three targets have little code to reach and stop finding new paths within
# seconds (in 45 s runs their last new edge came within the first 2, 6 and
# 25 % of the time): they run a third of the time, so that the cores go to
# the targets that still find new paths late in their runs.
quick_targets=" fuzz_route_search fuzz_script_text fuzz_switch_text "
seconds_of() {
  if [[ "$quick_targets" == *" $1 "* ]]; then
    echo $(((seconds + 2) / 3))
  else
    echo "$seconds"
  fi
}

running=0
for name in "${names[@]}"; do
  target_seconds=$(seconds_of "$name")
  echo "fuzzing $name for ${target_seconds}s"
  fuzz_one "$name" "$target_seconds" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

# "Loaded 1 modules (N inline 8-bit counters)" gives the counters; the last
# status line ("#runs DONE cov: E ft: F corp: C/size ...") gives the edges.
failed=0
for name in "${names[@]}"; do
  log=$logs/$name.log
  counters=$(sed -n 's/.*(\([0-9]*\) inline 8-bit counters).*/\1/p' "$log" | head -n 1)
  last=$(grep -E '^#[0-9]+' "$log" | grep ' cov: ' | tail -n 1 || true)
  edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  features=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log")
  status=$(cat "$logs/$name.status" 2>/dev/null || echo failed)
  printf '%-22s %-6s counters %-7s edges %-6s features %-7s corpus %-5s runs %s\n' \
    "$name" "$status" "${counters:-?}" "${edges:-?}" "${features:-?}" "${corpus:-?}" "${runs:-?}"
  if [ "$status" != ok ]; then
    failed=1
    echo "---- $name: last lines of $log"
    tail -n 60 "$log"
    # What libFuzzer found (a crash, a unit past the timeout, memory past the
    # limit) and the input it saved for it.
    finding=$(sed -n 's/^==[0-9]*== ERROR: libFuzzer: //p' "$log" | head -n 1)
    saved=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
    echo "---- $name failed: ${finding:-see its log}; input saved as ${saved:-(none)}"
  fi
done
exit "$failed"

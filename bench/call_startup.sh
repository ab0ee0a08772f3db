#!/usr/bin/env bash
# bench/call_startup.sh [build dir] [runs]: times `qv7-run call` of the demo
# game's DemoCounter.Fib(1) as a whole process, start-up to exit, and an
# empty process (/bin/true) beside it, and prints the best of `runs` runs
# each (default 20): CPU milliseconds (task-clock) and page faults, both read
# with `perf stat`, installed with apt-get when it is missing.
#
# With QV7_RUN_BASELINE set to another qv7-run program, that one is timed too,
# each of its runs right after one of the build's, so that both see the same
# machine load. Figures depend on the machine's load, printed before and after.
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/rel}" && pwd)
runs=${2:-20}
run=$build/tools/run/qv7-run
maker=$build/tests/support/tools/qv7-make-demo-game
source "$root/bench/timing_helpers.sh"
require_programs "$run" "$maker"
[ -z "${QV7_RUN_BASELINE:-}" ] || require_programs "$QV7_RUN_BASELINE"

if ! perf stat -x, -e task-clock true >/dev/null 2>&1; then
  sudo_cmd=""
  [[ $(id -u) -ne 0 ]] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq linux-perf >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" "$work/game" >/dev/null

# Appends "milliseconds faults" of one run of the command to the file.
measure() {
  local into=$1
  shift
  perf stat -x, -e task-clock,page-faults -o "$work/stat" "$@" >/dev/null 2>&1
  awk -F, '$3 == "task-clock" { ms = $1 } $3 == "page-faults" { pf = $1 }
    END { print ms, pf }' "$work/stat" >>"$into"
}

best() { sort -g "$1" | head -1; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/call"
: >"$work/baseline"
: >"$work/empty"
for _ in $(seq "$runs"); do
  measure "$work/call" "$run" call "$work/game" DemoCounter Fib 1
  if [ -n "${QV7_RUN_BASELINE:-}" ]; then
    measure "$work/baseline" "$QV7_RUN_BASELINE" call "$work/game" DemoCounter Fib 1
  fi
  measure "$work/empty" /bin/true
done

printf '%-28s %10s %12s\n' "best of $runs" "CPU ms" "page faults"
row() { read -r ms pf < <(best "$2"); printf '%-28s %10.2f %12d\n' "$1" "$ms" "$pf"; }
row "qv7-run call" "$work/call"
[ -z "${QV7_RUN_BASELINE:-}" ] || row "baseline qv7-run call" "$work/baseline"
row "empty process" "$work/empty"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

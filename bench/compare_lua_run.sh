#!/usr/bin/env bash
# bench/compare_lua_run.sh [build dir]: whole-process timing of `qv7-run call`
# on the demo game against the same work in Lua 5.4 (`lua5.4`, installed with
# apt-get when missing). Each figure is the best wall time of several runs of
# the whole process, start-up included:
#   - start-up: a trivial call (Fib 1) and an empty Lua chunk;
#   - recursive Fibonacci(25);
#   - a loop of 10,000,000 iterations (SumTo 10000000: a compare and two
#     additions per iteration; the 32-bit script total wraps, Lua's does not).
# The qv7 rows also give the time of the call alone as qv7-run prints it.
# The Release build must exist (bash scripts/build.sh build/release).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
run=$build/tools/run/qv7-run
make_demo=$build/tests/support/tools/qv7-make-demo-game
runs=${QV7_BENCH_RUNS:-5}

for program in "$run" "$make_demo"; do
  if [ ! -x "$program" ]; then
    echo "error: $program is missing; build the Release build first" >&2
    exit 1
  fi
done
if ! command -v lua5.4 >/dev/null; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get install -y -qq lua5.4 >/dev/null
fi

game=$(mktemp -d)
trap 'rm -rf "$game"' EXIT
"$make_demo" "$game" >/dev/null

# Best wall time in milliseconds of `runs` runs of the command.
best_ms() {
  local best="" start end us
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    us=$(( (end - start) / 1000 ))
    if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
  done
  printf '%d.%03d' $((best / 1000)) $((best % 1000))
}

# A duration as qv7-run prints it (1.5s, 12.3ms, 250µs, 999ns) in ms.
to_ms() {
  awk -v d="$1" 'BEGIN {
    if (d ~ /µs$/) { sub(/µs$/, "", d); printf "%.3f", d / 1000; exit }
    if (d ~ /ms$/) { sub(/ms$/, "", d); printf "%.3f", d; exit }
    if (d ~ /ns$/) { sub(/ns$/, "", d); printf "%.6f", d / 1000000; exit }
    sub(/s$/, "", d); printf "%.3f", d * 1000 }'
}

# Best wall time of the whole qv7-run process and, over the same runs, the
# best time of the call alone as qv7-run reports it in its result line:
# "<whole ms> <call ms>".
best_qv7() {
  local best="" best_call="" start end us line call
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    line=$("$run" call "$game" DemoCounter "$@" | head -1)
    end=$(date +%s%N)
    us=$(( (end - start) / 1000 ))
    call=$(to_ms "$(sed -n 's/.*statements, \(.*\))$/\1/p' <<<"$line")")
    if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
    if [ -z "$best_call" ] || awk -v a="$call" -v b="$best_call" 'BEGIN { exit !(a < b) }'; then
      best_call=$call
    fi
  done
  printf '%d.%03d %s' $((best / 1000)) $((best % 1000)) "$best_call"
}

fib_lua='local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
print(fib(25))'
loop_lua='local total, i, n = 0, 0, 10000000
while i < n do total = total + i; i = i + 1 end
print(total)'

row() {
  local label=$1 lua_chunk=$2; shift 2
  local whole call lua
  read -r whole call <<<"$(best_qv7 "$@")"
  lua=$(best_ms lua5.4 -e "$lua_chunk")
  printf '%-30s %12s %12s %12s\n' "$label" "$whole" "$lua" "$call"
}

echo "qv7-run call on the demo game against $(lua5.4 -v 2>&1 | cut -d' ' -f1-2); best of $runs runs"
printf '%-30s %12s %12s %12s\n' "work" "qv7-run ms" "lua5.4 ms" "qv7 call ms"
# Starting any process costs something on its own; shown for scale.
printf '%-30s %12s %12s %12s\n' "empty process (/bin/true)" "$(best_ms /bin/true)" "" ""
row "start-up (trivial call)" "" Fib 1
row "Fibonacci(25), recursive" "$fib_lua" Fib 25
row "loop, 10,000,000 iterations" "$loop_lua" SumTo 10000000
echo "qv7-run and lua5.4: whole process, start-up included; qv7 call: the call alone, as qv7-run reports it"

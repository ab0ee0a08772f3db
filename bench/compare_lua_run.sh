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
  local best="" start end ms
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  printf '%d.%03d' $((best / 1000)) $((best % 1000))
}

# The call's own duration as qv7-run reports it in its result line.
call_time() {
  "$run" call "$game" DemoCounter "$@" | sed -n '1s/.*statements, \(.*\))$/\1/p'
}

fib_lua='local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
print(fib(25))'
loop_lua='local total, i, n = 0, 0, 10000000
while i < n do total = total + i; i = i + 1 end
print(total)'

echo "qv7-run call on the demo game against Lua 5.4 ($(lua5.4 -v 2>&1 | head -1)); best of $runs, whole process"
printf '%-28s %12s %12s %16s\n' "work" "qv7-run ms" "lua5.4 ms" "qv7 call alone"
printf '%-28s %12s %12s %16s\n' "start-up (trivial call)" \
  "$(best_ms "$run" call "$game" DemoCounter Fib 1)" "$(best_ms lua5.4 -e '')" "$(call_time Fib 1)"
printf '%-28s %12s %12s %16s\n' "Fibonacci(25), recursive" \
  "$(best_ms "$run" call "$game" DemoCounter Fib 25)" "$(best_ms lua5.4 -e "$fib_lua")" "$(call_time Fib 25)"
printf '%-28s %12s %12s %16s\n' "loop, 10,000,000 iterations" \
  "$(best_ms "$run" call "$game" DemoCounter SumTo 10000000)" "$(best_ms lua5.4 -e "$loop_lua")" \
  "$(call_time SumTo 10000000)"

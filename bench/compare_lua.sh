#!/usr/bin/env bash
# bench/compare_lua.sh [build dir]: times recursive Fibonacci of 25, the
# loop summing 0..10,000,000 and an event raised by name on 1,000 objects for
# 1,000 rounds in Lua 5.4 and in our script runtime (bench_script_calls) on
# this machine, and prints how many times slower the runtime is. Installs lua5.4 with apt-get when it is missing.
set -euo pipefail

build=${1:-build/release}
bench="$build/bench/bench_script_calls"
if [[ ! -x $bench ]]; then
  echo "no $bench: build the benchmarks first (bash scripts/build.sh $build)" >&2
  exit 1
fi

if ! command -v lua5.4 >/dev/null; then
  sudo_cmd=""
  [[ $(id -u) -ne 0 ]] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq lua5.4 >/dev/null
fi

# Each side's figure is the best of 15 runs in milliseconds, a run being the
# mean time of one call over at least half a second of calls, as a Google
# Benchmark repetition measures it. The two sides take turns, three runs at
# a time, so that a machine whose speed swings over seconds favours neither.
rounds=5
runs_per_round=3
lua_program=$(mktemp)
trap 'rm -f "$lua_program"' EXIT
cat >"$lua_program" <<'EOF'
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local function sum()
  local s, i = 0, 0
  while i < 10000000 do s = s + i; i = i + 1 end
  return s
end
local function best(f)
  local b = math.huge
  for _ = 1, tonumber(arg[1]) do
    local calls, t = 0, os.clock()
    repeat f(); calls = calls + 1 until os.clock() - t >= 0.5
    local d = (os.clock() - t) * 1000 / calls
    if d < b then b = d end
  end
  return b
end
-- 1,000 objects with fields and a Tick method called by name, as the
-- runtime's tick raises an event on each object.
local Ticker = {}
Ticker.__index = Ticker
function Ticker.Tick(self, dt)
  self.energy = self.energy + dt
  self.count = self.count + 1
  self.next.energy = self.next.energy + dt
end
local objects = {}
for k = 1, 1000 do objects[k] = setmetatable({energy = 0.0, count = 0}, Ticker) end
for k = 1, 1000 do objects[k].next = objects[k % 1000 + 1] end
local function tick_rounds()
  local event = "Tick"
  for _ = 1, 1000 do
    for k = 1, 1000 do
      local o = objects[k]
      o[event](o, 0.25)
    end
  end
end
print(string.format("%.3f %.3f %.3f", best(function() return fib(25) end), best(sum),
  best(tick_rounds)))
EOF

# The lower of two figures, either of which may still be empty.
lower() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b + 0 < a + 0) print b; else print a }'; }
# The best CPU time in milliseconds of one benchmark's repetitions.
best_of() {
  grep "^\"$1\"," <<<"$2" | awk -F, '{ t = $4 + 0; if (best == "" || t < best) best = t } END { print best }'
}

lua_fib="" lua_sum="" lua_tick="" our_fib="" our_sum="" our_tick=""
for _ in $(seq "$rounds"); do
  read -r fib sum tick < <(lua5.4 "$lua_program" "$runs_per_round")
  lua_fib=$(lower "$lua_fib" "$fib")
  lua_sum=$(lower "$lua_sum" "$sum")
  lua_tick=$(lower "$lua_tick" "$tick")
  ours=$("$bench" --benchmark_filter='BM_ScriptFib25|BM_ScriptSumTo10M|BM_ScriptTickEvents' \
    --benchmark_repetitions="$runs_per_round" --benchmark_report_aggregates_only=false \
    --benchmark_format=csv 2>/dev/null)
  our_fib=$(lower "$our_fib" "$(best_of BM_ScriptFib25 "$ours")")
  our_sum=$(lower "$our_sum" "$(best_of BM_ScriptSumTo10M "$ours")")
  our_tick=$(lower "$our_tick" "$(best_of BM_ScriptTickEvents "$ours")")
done

awk -v lf="$lua_fib" -v ls="$lua_sum" -v lt="$lua_tick" \
  -v of="$our_fib" -v os="$our_sum" -v ot="$our_tick" 'BEGIN {
  printf "%-22s %10s %10s %8s\n", "", "lua5.4 ms", "qv7 ms", "ratio"
  printf "%-22s %10.1f %10.1f %7.2fx\n", "fibonacci(25)", lf, of, of / lf
  printf "%-22s %10.1f %10.1f %7.2fx\n", "sum 0..10,000,000", ls, os, os / ls
  printf "%-22s %10.1f %10.1f %7.2fx\n", "tick event x 1,000,000", lt, ot, ot / lt
}'

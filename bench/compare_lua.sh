#!/usr/bin/env bash
# bench/compare_lua.sh [build dir]: times recursive Fibonacci of 25 and the
# loop summing 0..10,000,000 in Lua 5.4 and in our script runtime
# (bench_script_calls) on this machine, and prints how many times slower
# the runtime is. Installs lua5.4 with apt-get when it is missing.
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

# Best of five runs, in milliseconds.
lua_ms=$(lua5.4 - <<'EOF'
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local function sum()
  local s, i = 0, 0
  while i < 10000000 do s = s + i; i = i + 1 end
  return s
end
local function best(f)
  local b = math.huge
  for _ = 1, 5 do
    local t = os.clock(); f(); local d = (os.clock() - t) * 1000
    if d < b then b = d end
  end
  return b
end
print(string.format("%.3f %.3f", best(function() return fib(25) end), best(sum)))
EOF
)
read -r lua_fib lua_sum <<<"$lua_ms"

ours=$("$bench" --benchmark_filter='BM_ScriptFib25|BM_ScriptSumTo10M' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=false --benchmark_format=csv 2>/dev/null)
# Best CPU time of the repetitions, in milliseconds.
best_of() {
  grep "^\"$1\"," <<<"$ours" | awk -F, '{ t = $4 + 0; if (best == "" || t < best) best = t } END { print best }'
}
our_fib=$(best_of BM_ScriptFib25)
our_sum=$(best_of BM_ScriptSumTo10M)

awk -v lf="$lua_fib" -v ls="$lua_sum" -v of="$our_fib" -v os="$our_sum" 'BEGIN {
  printf "%-22s %10s %10s %8s\n", "", "lua5.4 ms", "qv7 ms", "ratio"
  printf "%-22s %10.1f %10.1f %7.2fx\n", "fibonacci(25)", lf, of, of / lf
  printf "%-22s %10.1f %10.1f %7.2fx\n", "sum 0..10,000,000", ls, os, os / ls
}'

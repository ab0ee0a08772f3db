#!/usr/bin/env bash
# scripts/ci-cost.sh [--cores N] [--keep]: what the README's test command
# costs on a fresh clone of the current commit, built as CI builds it: cold
# (ccache off, as on a new machine), any compiler warning failing the build.
# Prints wall time and user+sys CPU time per phase and in total, and checks
# the standing rules: the whole command must finish within 45 minutes on a
# 2-core machine, and its CPU time as CI runs it must stay under 40 minutes.
#
# --cores N  pins the run to N cores (taskset), so its wall time is a direct
#            measurement for an N-core machine; otherwise the 2-core time is
#            estimated per phase as max(wall, CPU / 2).
# --keep     keeps the clone (its path is printed).
# QV7_FUZZ_SECONDS shortens the fuzz runs while iterating; the budget
# counts the full 60 s.
#
# CI's own run (.ci/run) fuzzes each target for less time than the test
# command's default; a line after the table gives the total as CI would
# spend it, the fuzz runs scaled to CI's seconds (their CPU time is their
# time limit, one core each). This host's speed swings: the same compile
# has taken anywhere from one to three times its quiet CPU time, depending
# on what else the machine runs. So the run is bracketed by a speed probe
# (one fixed compile, the median of three, timed before and after), and
# figures taken at different times compare only alongside their probes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cores=""
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --cores) cores=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: scripts/ci-cost.sh [--cores N] [--keep]" >&2; exit 2 ;;
  esac
done
budget_minutes=45
budget_cores=2
cpu_budget_minutes=40

clone=$(mktemp -d "${TMPDIR:-/tmp}/qv7-ci-cost.XXXXXX")
[ "$keep" -eq 1 ] || trap 'rm -rf "$clone"' EXIT
commit=$(git -C "$root" rev-parse HEAD)
git clone --quiet --no-hardlinks --no-checkout "$root" "$clone/src"
git -C "$clone/src" checkout --quiet --detach "$commit"
times=$clone/phases.tsv
: >"$times"
log=$clone/test.log

pin=()
[ -z "$cores" ] || pin=(taskset -c "0-$((cores - 1))")

# The speed probe: user+sys seconds of one fixed compile (the standard
# library's regex, map and sort, optimised), the median of three runs.
probe_source=$clone/speed_probe.cpp
cat >"$probe_source" <<'PROBE'
#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>
int probe(const std::string& text) {
  std::map<std::string, std::vector<int>> seen;
  const std::regex word("[a-z]+([0-9]*)");
  for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it) {
    seen[it->str()].push_back(static_cast<int>(it->position()));
  }
  std::vector<std::string> keys;
  for (const auto& entry : seen) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  return static_cast<int>(keys.size());
}
PROBE
speed_probe() {
  local runs=()
  for _ in 1 2 3; do
    runs+=("$( { "${pin[@]}" /usr/bin/time -f '%U %S' c++ -std=c++20 -O2 -c "$probe_source" \
      -o "$clone/speed_probe.o" >/dev/null; } 2>&1 | tail -n 1 | awk '{printf "%.2f", $1 + $2}')")
  done
  printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p
}
probe_before=$(speed_probe)
echo "running scripts/test.sh on $(git -C "$root" log -1 --format='%h %s') in $clone/src (log: $log)"
rc=0
(cd "$clone/src" && CCACHE_DISABLE=1 QV7_WERROR=1 QV7_PHASE_TIMES="$times" \
  /usr/bin/time -o "$clone/total.tsv" -f "total	%e	%U	%S" \
  "${pin[@]}" bash scripts/test.sh) >"$log" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || { tail -n 40 "$log"; echo "scripts/test.sh failed ($rc)"; }
probe_after=$(speed_probe)

# The fuzz seconds this run used, CI's (.ci/run's default) and the targets run.
fuzz_seconds=${QV7_FUZZ_SECONDS:-60}
ci_fuzz_seconds=$(sed -n 's/.*QV7_FUZZ_SECONDS:-\([0-9][0-9]*\).*/\1/p' "$root/.ci/run" | head -n 1)
fuzz_targets=$(grep -c '^fuzzing ' "$log" || true)
# The seconds of all the targets' runs together, as fuzz.sh gave them.
fuzz_target_seconds=$(sed -n 's/^fuzzing .* for \([0-9][0-9]*\)s$/\1/p' "$log" | awk '{ t += $1 } END { print t + 0 }')

awk -F'\t' -v cores="${cores:-0}" -v budget="$budget_minutes" -v bcores="$budget_cores" -v cpu_budget="$cpu_budget_minutes" \
  -v fuzz_s="$fuzz_seconds" -v ci_fuzz_s="${ci_fuzz_seconds:-$fuzz_seconds}" -v targets="${fuzz_targets:-0}" -v target_s="${fuzz_target_seconds:-0}" \
  -v probe_before="$probe_before" -v probe_after="$probe_after" '
  function row(name, wall, cpu) {
    printf "%-16s %9.1f %11.1f %7.1f%%\n", name, wall / 60, cpu / 60, (total_cpu > 0 ? 100 * cpu / total_cpu : 0)
  }
  function est(wall, cpu) { return wall > cpu / bcores ? wall : cpu / bcores }
  FNR == NR { wall[$1] = $2; cpu[$1] = $3 + $4; next }
  { total_wall = $2; total_cpu = $3 + $4 }
  END {
    wall["fuzz runs"] = wall["fuzz total"] - wall["build fuzz"]
    cpu["fuzz runs"] = cpu["fuzz total"] - cpu["build fuzz"]
    other_wall = total_wall; other_cpu = total_cpu
    printf "%-16s %9s %11s %8s\n", "phase", "wall min", "CPU min", "share"
    n = split("build release,tests release,build asan,tests asan,build fuzz,fuzz runs", phases, ",")
    for (i = 1; i <= n; i++) {
      p = phases[i]
      row(p, wall[p], cpu[p])
      other_wall -= wall[p]; other_cpu -= cpu[p]
      two += est(wall[p], cpu[p])
    }
    row("other", other_wall, other_cpu)
    two += est(other_wall, other_cpu)
    row("total", total_wall, total_cpu)
    printf "fuzz runs: %d targets, %d s of runs in all at %d s a target (a third for the quick ones), %.1f CPU min of fixed fuzzing time\n", targets, target_s, fuzz_s, target_s / 60
    ci_cpu = total_cpu
    if (ci_fuzz_s != fuzz_s && fuzz_s > 0) {
      ci_cpu = total_cpu - cpu["fuzz runs"] + cpu["fuzz runs"] * ci_fuzz_s / fuzz_s
      printf "as CI runs it (.ci/run: %d s per fuzz target): %.1f CPU min\n", ci_fuzz_s, ci_cpu / 60
    }
    printf "speed probe (one fixed compile, CPU s; lower is a faster host): %s before, %s after\n", probe_before, probe_after
    if (cores == bcores) two = total_wall
    printf "%d-core wall time (%s): %.1f min, budget %d min: %s\n", bcores,
      cores == bcores ? "measured" : "estimated", two / 60, budget, two / 60 <= budget ? "ok" : "OVER"
    printf "CPU time as CI runs it: %.1f min, budget %d min: %s\n", ci_cpu / 60, cpu_budget,
      ci_cpu / 60 < cpu_budget ? "ok" : "OVER"
    exit two / 60 <= budget && ci_cpu / 60 < cpu_budget ? 0 : 3
  }' "$times" "$clone/total.tsv" || { status=$?; [ "$rc" -ne 0 ] || rc=$status; }
[ "$keep" -eq 0 ] || echo "clone kept: $clone"
exit "$rc"

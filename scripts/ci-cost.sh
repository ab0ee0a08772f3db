#!/usr/bin/env bash
# scripts/ci-cost.sh [--cores N] [--keep]: what the README's test command
# costs on a fresh clone of the current commit, built as CI builds it: cold
# (ccache off, as on a new machine), any compiler warning failing the build.
# Prints wall time and user+sys CPU time per phase and in total, and checks
# the standing rule: the whole command must finish within 45 minutes on a
# 2-core machine.
#
# --cores N  pins the run to N cores (taskset), so its wall time is a direct
#            measurement for an N-core machine; otherwise the 2-core time is
#            estimated per phase as max(wall, CPU / 2).
# --keep     keeps the clone (its path is printed).
# QV7_FUZZ_SECONDS shortens the fuzz runs while iterating; the budget
# counts the full 60 s.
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
echo "running scripts/test.sh on $(git -C "$root" log -1 --format='%h %s') in $clone/src (log: $log)"
rc=0
(cd "$clone/src" && CCACHE_DISABLE=1 QV7_WERROR=1 QV7_PHASE_TIMES="$times" \
  /usr/bin/time -o "$clone/total.tsv" -f "total	%e	%U	%S" \
  "${pin[@]}" bash scripts/test.sh) >"$log" 2>&1 || rc=$?
[ "$rc" -eq 0 ] || { tail -n 40 "$log"; echo "scripts/test.sh failed ($rc)"; }

awk -F'\t' -v cores="${cores:-0}" -v budget="$budget_minutes" -v bcores="$budget_cores" '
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
    if (cores == bcores) two = total_wall
    printf "%d-core wall time (%s): %.1f min, budget %d min: %s\n", bcores,
      cores == bcores ? "measured" : "estimated", two / 60, budget, two / 60 <= budget ? "ok" : "OVER"
    exit two / 60 <= budget ? 0 : 3
  }' "$times" "$clone/total.tsv" || { status=$?; [ "$rc" -ne 0 ] || rc=$status; }
[ "$keep" -eq 0 ] || echo "clone kept: $clone"
exit "$rc"

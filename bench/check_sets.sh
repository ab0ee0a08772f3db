#!/usr/bin/env bash
# bench/check_sets.sh <build>/bench: each benchmark set's link runs that set
# alone (it lists benchmarks, and none of another set), the sets together
# list exactly what qv7-bench lists on its own, a set named as qv7-bench's
# first argument runs as its link does (checked on the first set), and an
# unknown set name is refused with the list of sets.
set -euo pipefail
dir=$1

all=$("$dir/qv7-bench" --benchmark_list_tests)
joined=""
sets=0
for link in "$dir"/bench_*; do
  [[ -L $link ]] || continue
  listed=$("$link" --benchmark_list_tests)
  if [[ -z $listed ]]; then
    echo "$(basename "$link") lists no benchmarks" >&2
    exit 1
  fi
  if [[ $sets -eq 0 ]]; then
    by_argument=$("$dir/qv7-bench" "$(basename "$link")" --benchmark_list_tests)
    if [[ $listed != "$by_argument" ]]; then
      echo "$(basename "$link") lists other benchmarks than qv7-bench $(basename "$link")" >&2
      exit 1
    fi
  fi
  joined+="$listed"$'\n'
  sets=$((sets + 1))
done
if [[ $sets -eq 0 ]]; then
  echo "no set links in $dir" >&2
  exit 1
fi
if ! diff <(sort <<<"$all") <(sort <<<"${joined%$'\n'}") >&2; then
  echo "the sets together do not list what qv7-bench lists (lines above: < only in qv7-bench, > in a set or twice)" >&2
  exit 1
fi

if refused=$("$dir/qv7-bench" no_such_set 2>&1); then
  echo "qv7-bench ran an unknown set" >&2
  exit 1
fi
if ! grep -q "^  bench_" <<<"$refused"; then
  echo "an unknown set is refused without the list of sets: $refused" >&2
  exit 1
fi
echo "$sets sets, $(wc -l <<<"$all") benchmarks"

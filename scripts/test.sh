#!/usr/bin/env bash
# Installs what the build needs, then builds and runs every test twice:
# a Release build and an AddressSanitizer + UndefinedBehaviorSanitizer build,
# and runs each libFuzzer target for a short while.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/phase.sh
bash scripts/install-deps.sh
jobs=${QV7_JOBS:-$(nproc)}
fuzz_seconds=${QV7_FUZZ_SECONDS:-60}
source scripts/sanitize_options.sh
# QV7_WERROR=1 (CI's setting) makes any compiler warning fail both builds.
werror=-DQV7_WERROR=OFF
[ -z "${QV7_WERROR:-}" ] || werror=-DQV7_WERROR=ON

# A build folder made here from nothing (CI's fresh clone) is built once and
# thrown away: each library and test program compiles as one unit, which
# parses the shared headers once per target instead of once per batch. A
# folder that already exists keeps the batches it was set up with (a
# developer's small ones, for quick rebuilds after an edit).
# QV7_UNITY_BATCH=<n> sets the batch size of both builds either way.
unity_options() {
  local batch=${QV7_UNITY_BATCH:-}
  [ -n "$batch" ] || [ -f "$1/CMakeCache.txt" ] || batch=0
  [ -z "$batch" ] || echo "-DQV7_UNITY_BATCH=$batch -DQV7_UNITY_TEST_BATCH=$batch"
}

# shellcheck disable=SC2046
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release "$werror" $(unity_options build/release)
qv7_phase "tests release" ctest --test-dir build/release --output-on-failure -j "$jobs"

# The sanitizer build is clang's: it compiles faster than GCC at the same
# checks and gives the fuzz targets as well (scripts/fuzz.sh reuses it).
# shellcheck disable=SC2046
bash scripts/build.sh build/asan "${sanitize_options[@]}" "$werror" $(unity_options build/asan)
qv7_phase "tests asan" env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

# The fuzz script builds before it runs (here nothing is left to build); its
# build is timed on its own (scripts/build.sh), so the runs are the rest.
qv7_phase "fuzz total" bash scripts/fuzz.sh "$fuzz_seconds"

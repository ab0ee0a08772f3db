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

bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=Release
qv7_phase "tests release" ctest --test-dir build/release --output-on-failure -j "$jobs"

# The sanitizer build is clang's: it compiles faster than GCC at the same
# checks and gives the fuzz targets as well (scripts/fuzz.sh reuses it).
bash scripts/build.sh build/asan "${sanitize_options[@]}"
qv7_phase "tests asan" env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

# The fuzz script builds before it runs (here nothing is left to build); its
# build is timed on its own (scripts/build.sh), so the runs are the rest.
qv7_phase "fuzz total" bash scripts/fuzz.sh "$fuzz_seconds"

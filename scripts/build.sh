#!/usr/bin/env bash
# scripts/build.sh <build dir> [cmake options...] [-- targets...]: configure
# and build with Ninja (every target, or only those named after --).
# QV7_JOBS sets the parallel jobs (default: every core). With QV7_PHASE_TIMES
# set, the build's time is recorded as the phase "build <dir name>" (or
# QV7_BUILD_PHASE when that is set).
set -euo pipefail
source "$(dirname "$0")/phase.sh"
dir=$1; shift
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
[ $# -eq 0 ] || shift
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja "${options[@]}" >/dev/null
qv7_phase "${QV7_BUILD_PHASE:-build $(basename "$dir")}" cmake --build "$dir" --parallel "${QV7_JOBS:-$(nproc)}" "${targets[@]}"

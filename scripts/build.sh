#!/usr/bin/env bash
# scripts/build.sh <build dir> [cmake options...]: configure and build with Ninja.
# QV7_JOBS sets the parallel jobs (default: every core).
set -euo pipefail
source "$(dirname "$0")/phase.sh"
dir=$1; shift
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja "$@" >/dev/null
qv7_phase "build $(basename "$dir")" cmake --build "$dir" --parallel "${QV7_JOBS:-$(nproc)}"

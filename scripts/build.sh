#!/usr/bin/env bash
# Configures and builds one build directory: every target, or only the targets named.
# Usage: scripts/build.sh [release|sanitize] [TARGET...]
#   (release: build/, sanitize: build-sanitize/; e.g. `scripts/build.sh release tarvrun`)
# Builds with CMAKE_BUILD_PARALLEL_LEVEL jobs where that is set (CMake's own variable, for
# a shared machine), else with one job per core.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
shift $(($# > 0))
targets=()
for t in "$@"; do targets+=(--target "$t"); done
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
case "$kind" in
  release)  dir=build;          opts=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) dir=build-sanitize; opts=(-DCMAKE_BUILD_TYPE=Debug -DTARVRUN_SANITIZE=ON) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" "${opts[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" "${targets[@]}"

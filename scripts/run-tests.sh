#!/usr/bin/env bash
# Quick start, part 2: installs what is missing, builds and runs every test twice:
# an optimised build, then an AddressSanitizer + UndefinedBehaviorSanitizer build.
# The tests run CTEST_PARALLEL_LEVEL at a time where that is set, else as many as the
# build's jobs (CMAKE_BUILD_PARALLEL_LEVEL where set, else one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh
bash scripts/check-layers.sh
jobs=${CTEST_PARALLEL_LEVEL:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}
bash scripts/build.sh release
(cd build && ctest --output-on-failure -j "$jobs")
bash scripts/build.sh sanitize
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j "$jobs")
# The fuzzing harnesses, about 20 s each (FUZZ_SECONDS overrides); a finding fails.
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"

#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang (in build-fuzz/) and runs each
# for the given number of seconds (default 60) on a copy of its seed corpus, with the
# allocation limit set; the harnesses run side by side, one a core. Any finding (crash,
# sanitizer report, leak, timeout, allocation above the limit) fails the script; the
# finding is kept in build-fuzz/findings/.
# Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
harnesses=(amat_reader_fuzz trajectory_fuzz input_file_fuzz command_line_fuzz multi_input_fuzz
           request_file_fuzz table_file_fuzz input_signals_fuzz)
if ! command -v clang++ >/dev/null 2>&1; then
  for h in "${harnesses[@]}"; do echo "fuzz: skipping $h: clang++ is not installed"; done
  exit 0
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVRUN_FUZZ=ON >/dev/null
if ! cmake --build build-fuzz -j "$(nproc)" --target "${harnesses[@]}" >build-fuzz/build.log 2>&1; then
  tail -n 40 build-fuzz/build.log
  echo "fuzz: the harnesses did not build"
  exit 1
fi
mkdir -p build-fuzz/findings
# Each harness keeps its own corpus copy, log and status; the results are read in the
# harnesses' order once all have ended.
run_one() {
  local h=$1 corpus
  corpus=$(mktemp -d)
  cp tests/fuzz/corpus/"${h%_fuzz}"/* "$corpus"/
  if ASAN_OPTIONS=allocator_may_return_null=0:detect_leaks=1 \
       build-fuzz/bin/$h "$corpus" -max_total_time="$seconds" -malloc_limit_mb=512 -rss_limit_mb=2048 \
       -timeout=10 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/"$h"- \
       >build-fuzz/"$h".log 2>&1; then
    echo 0 >build-fuzz/"$h".status
  else
    echo 1 >build-fuzz/"$h".status
  fi
  rm -rf "$corpus"
}
slots=$(nproc)
running=0
for h in "${harnesses[@]}"; do
  echo "fuzz: $h for ${seconds} s"
  rm -f build-fuzz/"$h".status
  run_one "$h" &
  running=$((running + 1))
  if [ "$running" -ge "$slots" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
status=0
passed=0
failed=0
for h in "${harnesses[@]}"; do
  if [ "$(cat build-fuzz/"$h".status 2>/dev/null)" != 0 ]; then
    echo "fuzz: $h FOUND A FAULT (build-fuzz/$h.log, build-fuzz/findings/):"
    tail -n 40 build-fuzz/"$h".log
    status=1
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
  grep -E '^stat::number_of_executed_units|^Done [0-9]+ runs' build-fuzz/"$h".log | sed "s/^/fuzz: $h: /" || true
done
echo "fuzz: $passed passed, $failed failed"
exit $status

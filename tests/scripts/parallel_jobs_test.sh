#!/usr/bin/env bash
# The number of jobs that scripts/build.sh gives `cmake --build` and scripts/run-tests.sh
# gives ctest: CMake's CMAKE_BUILD_PARALLEL_LEVEL (and for the tests CTest's
# CTEST_PARALLEL_LEVEL) where set, else one per core; and what they build: the main job
# the simulator alone, the test command everything. Each script runs as a copy in a
# scratch tree whose other scripts do nothing, with stand-ins for cmake and ctest first
# on the path that note the -j and the --target they get; no build directory is touched.
# Usage: parallel_jobs_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/scripts" "$scratch/bin" "$scratch/build" "$scratch/build-sanitize"
cp "$source_dir/scripts/build.sh" "$source_dir/scripts/run-tests.sh" "$source_dir/scripts/run-main.sh" \
  "$scratch/scripts/"
for other in install.sh check-layers.sh fuzz.sh; do
  echo 'exit 0' > "$scratch/scripts/$other"
done
# The stand-ins write the number after -j, if any, to jobs.txt, and each --target to
# targets.txt (a build of everything writes "all").
for tool in cmake ctest; do
  cat > "$scratch/bin/$tool" <<'STANDIN'
#!/usr/bin/env bash
notes=$(dirname "$0")/..
building=0 target=""
while [ $# -gt 0 ]; do
  if [ "$1" = -j ]; then echo "$2" >> "$notes/jobs.txt"; fi
  if [ "$1" = --build ]; then building=1; fi
  if [ "$1" = --target ]; then target="$target $2"; fi
  shift
done
if [ "$building" = 1 ]; then echo "${target:- all}" >> "$notes/targets.txt"; fi
STANDIN
  chmod +x "$scratch/bin/$tool"
done

cores=$(nproc)
failures=0
# check WHAT EXPECTED SCRIPT [NAME=VALUE...]: runs the script with only the given
# parallel-level variables set; every -j it gives must be EXPECTED.
check() {
  local what=$1 expected=$2 script=$3
  shift 3
  rm -f "$scratch/jobs.txt"
  (cd "$scratch" && env -u CMAKE_BUILD_PARALLEL_LEVEL -u CTEST_PARALLEL_LEVEL "$@" \
     PATH="$scratch/bin:$PATH" bash "scripts/$script" release >/dev/null 2>&1)
  local given
  given=$(sort -u "$scratch/jobs.txt" 2>/dev/null | tr '\n' ' ')
  if [ "$given" != "$expected " ]; then
    echo "FAIL: $what: $script gave -j '${given% }', expected '$expected'"
    failures=$((failures + 1))
  fi
}

check "nothing set" "$cores" build.sh
check "CMAKE_BUILD_PARALLEL_LEVEL=1" 1 build.sh CMAKE_BUILD_PARALLEL_LEVEL=1
check "CMAKE_BUILD_PARALLEL_LEVEL=3" 3 build.sh CMAKE_BUILD_PARALLEL_LEVEL=3
check "CMAKE_BUILD_PARALLEL_LEVEL empty" "$cores" build.sh CMAKE_BUILD_PARALLEL_LEVEL=
check "nothing set" "$cores" run-tests.sh
check "CMAKE_BUILD_PARALLEL_LEVEL=2" 2 run-tests.sh CMAKE_BUILD_PARALLEL_LEVEL=2
check "CTEST_PARALLEL_LEVEL=3 over CMAKE_BUILD_PARALLEL_LEVEL=2" "2 3" run-tests.sh \
  CMAKE_BUILD_PARALLEL_LEVEL=2 CTEST_PARALLEL_LEVEL=3

# builds SCRIPT EXPECTED: the targets every build of the script names must be EXPECTED.
builds() {
  local script=$1 expected=$2
  rm -f "$scratch/targets.txt"
  (cd "$scratch" && PATH="$scratch/bin:$PATH" bash "scripts/$script" >/dev/null 2>&1)
  local built
  built=$(sort -u "$scratch/targets.txt" 2>/dev/null | tr '\n' ';')
  if [ "$built" != "$expected;" ]; then
    echo "FAIL: $script built '${built%;}', expected '$expected'"
    failures=$((failures + 1))
  fi
}
builds run-main.sh " tarvrun"
builds run-tests.sh " all"
exit $((failures > 0))

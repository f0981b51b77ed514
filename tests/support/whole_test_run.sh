#!/usr/bin/env bash
# Runs one GoogleTest program for CTest (the launcher of every test program, see
# CMakeLists.txt) and fails it where the process ended before its test did. GoogleTest
# writes the file that TEST_PREMATURE_EXIT_FILE names as it starts its tests and removes it
# once they are done, so a file still there after the program ended means an early end (an
# exit() inside a library, say), whatever the exit code.
# Usage: whole_test_run.sh PROGRAM [ARGUMENT...]
set -u
marker=$(mktemp "${TMPDIR:-/tmp}/test-end.XXXXXX") || exit 1
trap 'rm -f "$marker"' EXIT
TEST_PREMATURE_EXIT_FILE=$marker "$@"
status=$?
if [ -e "$marker" ]; then
  echo "error: the test program ${1##*/} ended before its test did (exit code $status)" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"

#!/usr/bin/env bash
# Quick start, part 1: installs what is missing, builds, and runs the main job in run/:
# one day (86400 s) of the built-in water heater with its default method (LSODAR) and
# the shipped hot-water draw profile. Writes the model's input file with -i, sets the
# stop time and lxd 1 (the state derivatives in the result, which the energy diagnostic
# tests/end_to_end/energy_diagnostic.py reads), simulates with -s and says where the
# result, log and final state are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh
bash scripts/build.sh release
mkdir -p run
cd run
rm -f trin.txt trres.mat trres.txt trfinal.txt trlog.txt status success failure
cp ../model/data/StorageTankDrawProfile.txt .
../build/bin/tarvrun -i
sed -i -E 's/^( *)0( +# StopTime )/\186400\2/' trin.txt
sed -i -E 's/^( *)0( +# lxd )/\11\2/' trin.txt
grep -q -E '^ *86400 +# StopTime ' trin.txt && grep -q -E '^ *1 +# lxd ' trin.txt ||
  { echo "run-main.sh: cannot set StopTime and lxd in run/trin.txt" >&2; exit 2; }
../build/bin/tarvrun -s
echo "Result file: $PWD/trres.mat"
echo "Log file: $PWD/trlog.txt"
echo "Final state: $PWD/trfinal.txt"

#!/usr/bin/env bash
# Quick start, part 1: installs what is missing, builds, and runs the main job in run/:
# one day (86400 s) of the built-in water heater with its default method (LSODAR) and
# the shipped hot-water draw profile. Writes the model's input file with -i; sets the stop
# time, hmax 10 s, lxd 1, the tolerance 1e-8 and 1440 output intervals (a row every 60 s);
# simulates with -s and says where the result, log and final state are.
# The model reads the draw-off flow from its table at the current time without an event
# at the table's points, so a longer step can pass over a whole draw-off (the shortest
# lasts 40 s) and the day would lose it: the largest step is kept to 10 s.
# lxd 1 stores the state derivatives, which the energy diagnostic
# tests/end_to_end/energy_diagnostic.py reads. At the model's default tolerance 1e-4 the
# burner's switching times are up to 29 s off a tight reference (1e-9); from 1e-7 on they
# are within 0.01 s, and 1e-8 takes fewer Jacobians than 1e-4 or 1e-7.
# A row every 60 s shows every draw-off and the sensor's lowest value in the result: the
# default 100 intervals give a row every 864 s, which passes over them. The integrator
# warns of a large amount of work after about 500 steps within one output interval; the
# morning's first draw-offs take more than that in one 864 s interval, and no 60 s
# interval of the day does.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh
# The simulator alone: the test command builds the tests, the test models and the benchmarks.
bash scripts/build.sh release tarvrun
mkdir -p run
cd run
rm -f trin.txt trres.mat trres.txt trfinal.txt trlog.txt status success failure
cp ../model/data/StorageTankDrawProfile.txt .
../build/bin/tarvrun -i
sed -i -E 's/^( *)0( +# StopTime )/\186400\2/' trin.txt
sed -i -E 's/^( *)0( +# hmax )/\110\2/' trin.txt
sed -i -E 's/^( *)0( +# lxd )/\11\2/' trin.txt
sed -i -E 's/^( *)[-+.0-9Ee]+( +# Tolerance )/\11.000000000000000E-08\2/' trin.txt
sed -i -E 's/^( *)[0-9]+( +# nInterval )/\11440\2/' trin.txt
grep -q -E '^ *86400 +# StopTime ' trin.txt && grep -q -E '^ *10 +# hmax ' trin.txt &&
  grep -q -E '^ *1 +# lxd ' trin.txt && grep -q -E '^ *1.000000000000000E-08 +# Tolerance ' trin.txt &&
  grep -q -E '^ *1440 +# nInterval ' trin.txt ||
  { echo "run-main.sh: cannot set StopTime, hmax, lxd, Tolerance and nInterval in run/trin.txt" >&2; exit 2; }
../build/bin/tarvrun -s
echo "Result file: $PWD/trres.mat"
echo "Log file: $PWD/trlog.txt"
echo "Final state: $PWD/trfinal.txt"

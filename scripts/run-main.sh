#!/usr/bin/env bash
# Quick start, part 1: installs what is missing, builds, and runs the main job in run/.
# The built-in water-heater model is not generated yet, so the job simulates the
# bouncingball test model: write its input file, set the stop time to 3 s, simulate
# with its default method (LSODAR, with root finding for the bounces).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh
bash scripts/build.sh release
mkdir -p run
cd run
rm -f trin.txt trres.mat trres.txt trfinal.txt trlog.txt status success failure
../build/bin/tarvrun-bouncingball -i
sed -i -E 's/^( *)0( +# StopTime )/\13\2/' trin.txt
../build/bin/tarvrun-bouncingball -s
echo "Result file: run/trres.mat; log: run/trlog.txt; final state: run/trfinal.txt"

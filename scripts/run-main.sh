#!/usr/bin/env bash
# Quick start, part 1: installs what is missing, builds, and simulates the model.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh
bash scripts/build.sh release
mkdir -p run
cd run
../build/bin/tarvrun-oscillator -s

#!/usr/bin/env bash
# Checks that the include graph of source/ runs one way, from the top down:
#   shell (main program, block interface; it alone calls model/)
#     -> integration -> integration/kernels
#     -> solvers -> datafiles; runtime beside solvers (it reads table files through
#        datafiles; neither solvers nor datafiles include it)
#     -> common (messages, numbered texts, work storage, the state record)
# A file may include its own directory, any directory below it and the standard headers.
# Exits 1 and lists every include that goes upward or sideways.
set -euo pipefail
cd "$(dirname "$0")/.."

# The directory of a source file or of an included header, as the layer it belongs to.
layer_of() {
  case "$1" in
    common/*) echo common ;;
    runtime/*) echo runtime ;;
    datafiles/*) echo datafiles ;;
    solvers/*) echo solvers ;;
    integration/kernels/*) echo kernels ;;
    integration/*) echo integration ;;
    shell/*) echo shell ;;
    model/*) echo model ;;
    *) echo other ;;
  esac
}

# The layers each layer may include besides its own.
allowed_below() {
  case "$1" in
    common) echo "" ;;
    runtime) echo "common datafiles" ;;
    datafiles) echo "common" ;;
    solvers) echo "common datafiles" ;;
    kernels) echo "common runtime datafiles solvers" ;;
    integration) echo "common runtime datafiles solvers kernels" ;;
    shell) echo "common runtime datafiles solvers kernels integration model" ;;
  esac
}

# The state record holds one slice per concern, each a plain-data struct in its owner's
# header. These headers are the one sanctioned way up from common/: each may include
# standard headers and leaf headers (headers that include no project header) only.
slice_headers="
datafiles/result_file_state.h
datafiles/simulator_settings.h
integration/integration_state.h
integration/kernels/kernel_state.h
runtime/delay_state.h
shell/block_state.h
shell/experiment_state.h
shell/supervision_state.h
solvers/optimiser_state.h
"


failures=0
while IFS= read -r line; do
  file=${line%%:*}
  rest=${line#*:}
  header=$(sed -E 's/^[^"]*"([^"]+)".*/\1/' <<<"$rest")
  from=$(layer_of "${file#source/}")
  to=$(layer_of "$header")
  [[ $to == other || $to == "$from" ]] && continue
  if [[ " $(allowed_below "$from") " == *" $to "* ]]; then continue; fi
  if [[ $file == source/common/simulator_state.h ]] && grep -qxF "$header" <<<"$slice_headers"; then
    continue
  fi
  echo "upward include: $file -> $header ($from may not include $to)"
  failures=$((failures + 1))
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' source --include='*.h' --include='*.cpp' --include='*.c' | sed -E 's/^([^:]+):[0-9]+:/\1:/')

# Slice headers include leaves only.
project_includes() { sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "source/$1"; }
while IFS= read -r h; do
  [[ -z $h ]] && continue
  while IFS= read -r inner; do
    [[ -z $inner ]] && continue
    if [[ -n $(project_includes "$inner") ]]; then
      echo "slice header source/$h includes $inner, which is not a leaf header"
      failures=$((failures + 1))
    fi
  done < <(project_includes "$h")
done <<<"$slice_headers"


if ((failures > 0)); then
  echo "check-layers: $failures problem(s)"
  exit 1
fi
echo "check-layers: the include graph runs one way"

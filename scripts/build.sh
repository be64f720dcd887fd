#!/usr/bin/env bash
# Configures and builds one build tree:
#   scripts/build.sh --preset NAME [-- targets...]     a build of CMakePresets.json
#   scripts/build.sh DIR [cmake options...] [-- targets...]
# (no targets: everything the options ask for).
set -euo pipefail
cd "$(dirname "$0")/.."
preset= dir=
if [ "$1" = --preset ]; then preset=$2; shift 2; else dir=$1; shift; fi
options=() targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = -- ]; then shift; targets=("$@"); break; fi
  options+=("$1"); shift
done
if [ -n "$preset" ]; then
  cmake --preset "$preset" "${options[@]}" >/dev/null
  cmake --build --preset "$preset" -j "${STATION_JOBS:-2}" ${targets[@]+--target "${targets[@]}"}
else
  cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
  cmake --build "$dir" -j "${STATION_JOBS:-2}" ${targets[@]+--target "${targets[@]}"}
fi

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz) and runs each for a while:
#   scripts/fuzz.sh [SECONDS]    (20 by default)
# Findings are left in build-fuzz/findings/; the corpus grows in build-fuzz/corpus/,
# starting from the committed seeds in fuzz/seeds/ where a target has them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-20}
targets=(fuzz_processarString fuzz_geraStringLeitura fuzz_respostaUA fuzz_renderizaZpl)

export CCACHE_DIR=${CCACHE_DIR:-$root/.cache/ccache}
export CCACHE_BASEDIR=$root
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSTATION_FUZZ=ON -DSTATION_TESTS=OFF -DSTATION_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "${STATION_JOBS:-2}" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
  echo "== $t (${seconds}s)"
  seeds=()
  if [ -d "fuzz/seeds/$t" ]; then seeds=("fuzz/seeds/$t"); fi
  "build-fuzz/bin/$t" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$t/" "build-fuzz/corpus/$t" "${seeds[@]}" 2>&1 | tail -n 12
  test "${PIPESTATUS[0]}" -eq 0
done

#!/usr/bin/env bash
# Installs what is needed, builds, creates the demo database on first use and
# runs the station on it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh --run
export CCACHE_DIR=${CCACHE_DIR:-$root/.cache/ccache}
export CCACHE_BASEDIR=$root
# Only what the run uses: the host, its plug-in, the OPC library and the simulators
# (scripts/test.sh builds the tests and benchmarks in the same tree).
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTATION_TESTS=OFF -DSTATION_BENCH=OFF \
  -- station-host producao_automatica WTClient linesim

db=${STATION_DB:-$root/out/demo.db}
mkdir -p "$(dirname "$db")"
[ -f "$db" ] || build/bin/station-host --db "$db" --init-demo

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${STATION_XVFB:-}" ]; then
  # No display: the Torfresma conveyor of demo line 03 (it connects to the station on
  # port 9200) sends good and bad boxes; the station runs headless, labels go into the
  # demo printer's file, and the conveyor prints each answer it gets.
  export ClientName=ESTACAO01
  # A fresh demo plant for every run (unless STATION_DB names one), dated today.
  if [ -z "${STATION_DB:-}" ]; then
    db=$root/out/headless-demo.db
    rm -f "$db" "$db-wal" "$db-shm"
    build/bin/station-host --db "$db" --init-demo >/dev/null
  fi
  # Good boxes: domestic cuts of order 1003 and one export box (it joins the open lot).
  ok=()
  weights=(21350 19870 22410 20505 23120 18990 21775 20040 22860)
  i=0
  for pre in 300001 300005 300006 300007 300008 300009 300010 300011 300012; do
    ok+=("0000101010000${pre}R1008%${weights[$i]}g"); i=$((i + 1))
  done
  ok+=(0000103010000300002R1004%28410g)
  # EU export maminha: 8 of the 12 pieces deboned for its order.
  ok+=(0000101040000300013R1008%21150g)
  # Bad boxes: a pre-label waiting for its sample, an unknown one, then no weight, too
  # many pieces and too heavy on pre-labels that come back right later, no product;
  # last, two good ones again (already boxed) and a maminha box asking for 6 of the 4
  # pieces left.
  bad=(0000103010000300004R1004%28410g 0000101010000399999R1008%21350g 0000101010000300012R1008%00000g
       0000101010000300011R1013%21350g 0000101010000300010R1008%29000g 0000000000000300001R1008%21350g)
  boxes=()
  for i in "${!ok[@]}"; do
    boxes+=(--box "${ok[$i]}")
    if [ "$i" -lt "${#bad[@]}" ]; then boxes+=(--box "${bad[$i]}"); fi
  done
  boxes+=(--box "${ok[0]}" --box "${ok[1]}" --box 0000101040000300014R1006%19870g)
  total=$(( ${#boxes[@]} / 2 ))
  mkdir -p "$root/out"
  log=$root/out/linesim-torfresma.log
  build/bin/linesim torfresma --port 9200 --interval 100 --timeout 5000 "${boxes[@]}" >"$log" 2>&1 &
  sim=$!
  trap 'kill "$sim" 2>/dev/null || true' EXIT
  echo "No display: headless station on line 03 (Torfresma conveyor simulator, $total boxes; its answers in $log)."
  build/bin/station-host --db "$db" --headless --line 3 --boxes "$total" "$@"
  echo "Answers the conveyor got: $(grep -c '200: ' "$log" || true) accepted, $(grep -c '400: ' "$log" || true) rejected (see $log)"
  echo "Station log rows and box records: $db (tables TORVA_PCP__PRODUCAO_AUTOMATICA, TORVA_PCP__LOTE_ENTRADA)"
  echo "Monitor log of the run: $(ls -t "${TMPDIR:-/tmp}"/logEsteira*.doc 2>/dev/null | head -1)"
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Running the station screen on a virtual display (Xvfb); close with Ctrl+C."
  exec xvfb-run -a build/bin/station-host --db "$db" "$@"
fi
exec build/bin/station-host --db "$db" "$@"

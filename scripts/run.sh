#!/usr/bin/env bash
# Installs what is needed, builds, creates the demo database on first use and
# runs the station on it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
export CCACHE_DIR=${CCACHE_DIR:-$root/.cache/ccache}
export CCACHE_BASEDIR=$root
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo

db=${STATION_DB:-$root/out/demo.db}
mkdir -p "$(dirname "$db")"
[ -f "$db" ] || build/bin/station-host --db "$db" --init-demo

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${STATION_XVFB:-}" ]; then
  # No display: the PLC line 01 of the demo plant against the line simulator, the
  # station headless, labels printed into the demo printer's file.
  port=${STATION_PLC_PORT:-7600}
  export ClientName=ESTACAO01 WTCLIENT_ENDPOINT=127.0.0.1:$port
  boxes=()
  ok=(0000101010000100002R1008%21350g 0000101020000100003R1012%15800g 0000101030000100004R1010%17000g)
  # Bad boxes: a boxed pre-label, an unknown one, no weight, no pieces, too many pieces,
  # too heavy, no product (once a pre-label is boxed, its later boxes read as used).
  bad=(0000101010000100001R1008%21350g 0000101010000199999R1008%21350g 0000101030000100004R1010%00000g
       0000101030000100004R1000%17000g 0000101030000100004R1025%17000g 0000101030000100004R1010%30000g
       0000000000000100002R1008%21350g)
  for i in 0 1 2; do boxes+=(--box "${ok[$i]}"); for b in "${bad[@]}"; do boxes+=(--box "$b"); done; done
  for b in "${ok[@]}"; do boxes+=(--box "$b"); done   # the same boxes again: already used
  total=$(( ${#boxes[@]} / 2 ))
  mkdir -p "$root/out"
  log=$root/out/linesim-plc.log
  build/bin/linesim plc --port "$port" --server Kepware.KEPServerEX.V6 --dtr Linha01.PLC.DTR \
      --dsr Linha01.PLC.DSR --data Linha01.PLC.Dados --interval 200 "${boxes[@]}" >"$log" 2>&1 &
  sim=$!
  trap 'kill "$sim" 2>/dev/null || true' EXIT
  sleep 1
  echo "No display: headless station on line 01 (PLC simulator on port $port, $total boxes; log $log)."
  build/bin/station-host --db "$db" --headless --line 1 --boxes "$total" "$@"
  echo "Station log rows and box records: $db (tables TORVA_PCP__PRODUCAO_AUTOMATICA, TORVA_PCP__LOTE_ENTRADA)"
  echo "Monitor log of the run: $(ls -t "${TMPDIR:-/tmp}"/logEsteira*.doc 2>/dev/null | head -1)"
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Running the station screen on a virtual display (Xvfb); close with Ctrl+C."
  exec xvfb-run -a build/bin/station-host --db "$db" "$@"
fi
exec build/bin/station-host --db "$db" "$@"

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

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running the station screen on a virtual display (Xvfb); close with Ctrl+C."
  exec xvfb-run -a build/bin/station-host --db "$db" "$@"
fi
exec build/bin/station-host --db "$db" "$@"

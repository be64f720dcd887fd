#!/usr/bin/env bash
# Installs every Debian package needed to build, test and run the station, and the
# OPC UA server the tests run as a PLC. Idempotent; runs as root or through sudo.
set -euo pipefail

# What building and running the station needs (scripts/run.sh asks only for these with
# --run); the tests, the package check and the fuzzing need the rest.
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev libqt6serialport6
  libsqlite3-dev sqlite3 libpq-dev libcups2-dev ccache
  libgl-dev fonts-dejavu-core xvfb xauth
  libsystemd-dev qt6-httpserver-dev qt6-websockets-dev
  libzint-dev qt6-charts-dev
  # The OPC UA client's secure channels and certificates.
  libssl-dev
  # Qt Charts finds its OpenGL module through this one, which qt6-charts-dev does not pull in.
  libqt6opengl6-dev
)
run_only=false
if [ "${1:-}" = --run ]; then run_only=true; fi
if ! $run_only; then
  packages+=(
    postgresql postgresql-15-orafce
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    cups cups-client cups-bsd
    clang libclang-rt-14-dev
    dpkg-dev lintian zbar-tools
    # systemd-analyze reads the service unit as systemd does.
    systemd
    # promtool checks and tests the shipped alert rules and dashboard queries against a
    # running station's metrics.
    prometheus
  )
fi

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# Node.js and npm run the OPC UA server the tests use as a PLC (node-opcua, below). A
# machine that already has a Node.js of its own (with npm inside) keeps it: Debian's npm
# would conflict with it.
if ! $run_only && { ! command -v node >/dev/null || ! command -v npm >/dev/null; }; then
  missing+=(nodejs npm)
fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  # Only its promtool is wanted here: the server the package starts where systemd runs is
  # stopped again, and only where this script brought it in.
  if [[ " ${missing[*]} " == *" prometheus "* ]] && [ -d /run/systemd/system ]; then
    "${SUDO[@]}" systemctl disable --now prometheus.service >/dev/null 2>&1 || true
  fi
fi

$run_only && exit 0

# node-opcua at the version the tests were written against, beside the sources for every
# build tree, so that a test run needs no registry.
root=$(cd "$(dirname "$0")/.." && pwd)
ua_version=$(tr -d '[:space:]' <"$root/tests/opc/node-opcua.versao")
ua_dir=$root/.cache/node-opcua
if [ ! -e "$ua_dir/instalado-$ua_version" ]; then
  echo "Installing node-opcua-server $ua_version into $ua_dir"
  rm -rf "$ua_dir"
  mkdir -p "$ua_dir"
  npm install --no-audit --no-fund --save-exact --prefix "$ua_dir" "node-opcua-server@$ua_version"
  touch "$ua_dir/instalado-$ua_version"
fi

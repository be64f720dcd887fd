#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks it:
#   scripts/package.sh [BUILD_DIR]            contents and declared dependencies
#   scripts/package.sh [BUILD_DIR] --install  also installs it (root), runs the installed
#                                             station-host --init-demo, and removes it
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
install=${2:-}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${STATION_JOBS:-2}" --target station-host linesim producao_automatica WTClient
rm -f "$build"/producao-automatica_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/producao-automatica_*.deb)
echo "== $deb"

fail() { echo "package.sh: $*" >&2; exit 1; }
contents=$(dpkg-deb --contents "$deb")
for f in ./usr/lib/producao-automatica/station-host ./usr/lib/producao-automatica/libproducao_automatica.so \
         ./usr/lib/producao-automatica/libWTClient.so ./usr/lib/producao-automatica/linesim \
         ./usr/bin/station-host ./usr/bin/linesim ./usr/lib/systemd/system/producao-automatica@.service \
         ./usr/share/doc/producao-automatica/README.md ./usr/share/doc/producao-automatica/linha.conf.exemplo \
         ./usr/share/producao-automatica/lang/en.txt ./usr/share/producao-automatica/plantdb/schema.sql; do
  grep -q " $f\( \|$\)" <<<"$contents" || fail "missing from the package: $f"
done
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for d in libqt6core6 libqt6widgets6 libqt6serialport6 libsqlite3-0 libcups2 libsystemd0 libqt6httpserver6; do
  grep -q "\b$d\b" <<<"$depends" || fail "not among the declared dependencies: $d"
done
[ "$(dpkg-deb --field "$deb" Version)" = "$(sed -n 's/.*project(producao_automatica .*VERSION \([0-9.]*\)).*/\1/p' CMakeLists.txt)" ] \
  || fail "package version differs from the project's"

[ "$install" = --install ] || exit 0
[ "$(id -u)" -eq 0 ] || fail "--install needs root"
dpkg-query -W -f='${Status}' producao-automatica 2>/dev/null | grep -q "install ok installed" \
  && fail "producao-automatica is already installed here: not touching it"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$(realpath "$deb")" >/dev/null
status=0
{
  [ "$(command -v station-host)" = /usr/bin/station-host ] || { echo "station-host is not on the PATH"; status=1; }
  getent passwd producao-automatica >/dev/null || { echo "no service user"; status=1; }
  QT_QPA_PLATFORM=offscreen station-host --init-demo --db "$tmp/plant.db" || { echo "--init-demo failed"; status=1; }
  [ -s "$tmp/plant.db" ] || { echo "no database made"; status=1; }
}
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q producao-automatica >/dev/null
[ ! -e /usr/bin/station-host ] || { echo "station-host left behind"; status=1; }
[ "$status" -eq 0 ] || fail "the installed package does not work"
echo "installed, ran --init-demo, removed: ok"

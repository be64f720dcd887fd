#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks it:
#   scripts/package.sh [BUILD_DIR]            contents, declared dependencies, stripped
#                                             binaries and their -dbgsym package, lintian,
#                                             the unit's exposure
#   scripts/package.sh [BUILD_DIR] --install  also, as root: installs it over a leftover
#                                             group, runs the installed station-host,
#                                             upgrades, removes and purges it
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
install=${2:-}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${STATION_JOBS:-2}" --target station-host linesim producao_automatica WTClient package_changelog
rm -f "$build"/producao-automatica_*.deb "$build"/producao-automatica-dbgsym_*.ddeb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/producao-automatica_*.deb)
dbgsym=$(ls "$build"/producao-automatica-dbgsym_*.ddeb)
echo "== $deb"

fail() { echo "package.sh: $*" >&2; exit 1; }
contents=$(dpkg-deb --contents "$deb")
for f in ./usr/lib/producao-automatica/station-host ./usr/lib/producao-automatica/libproducao_automatica.so \
         ./usr/lib/producao-automatica/libWTClient.so ./usr/lib/producao-automatica/linesim \
         ./usr/bin/station-host ./usr/bin/linesim ./usr/lib/systemd/system/producao-automatica@.service \
         ./usr/share/doc/producao-automatica/README.md ./usr/share/doc/producao-automatica/linha.conf.exemplo \
         ./usr/share/producao-automatica/lang/en.txt ./usr/share/producao-automatica/plantdb/schema.sql \
         ./usr/share/producao-automatica/painel-grafana.json ./usr/share/producao-automatica/alertas-prometheus.yml; do
  grep -q " $f\( \|$\)" <<<"$contents" || fail "missing from the package: $f"
done
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for d in libqt6core6 libqt6widgets6 libqt6serialport6 libsqlite3-0 libcups2 libsystemd0 libqt6httpserver6; do
  grep -q "\b$d\b" <<<"$depends" || fail "not among the declared dependencies: $d"
done
[ "$(dpkg-deb --field "$deb" Version)" = "$(sed -n 's/.*project(producao_automatica .*VERSION \([0-9.]*\)).*/\1/p' CMakeLists.txt)" ] \
  || fail "package version differs from the project's"

check=$(mktemp -d)
trap 'rm -rf "$check"' EXIT
dpkg-deb -x "$deb" "$check/deb"
dpkg-deb -x "$dbgsym" "$check/dbgsym"
# Stripped binaries; their debug information in the -dbgsym package, found by build id.
for f in station-host linesim libproducao_automatica.so libWTClient.so; do
  bin=$check/deb/usr/lib/producao-automatica/$f
  readelf -S "$bin" | grep -q '\.debug_info' && fail "not stripped: $f"
  id=$(readelf -n "$bin" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
  [ -s "$check/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] || fail "no debug symbols for $f in $dbgsym"
done
echo "stripped, debug symbols in $(basename "$dbgsym"): ok"

# The unit's exposure as systemd rates it (0 to 10; the target is 2.0 or lower).
unit=$check/deb/usr/lib/systemd/system/producao-automatica@.service
exposure=$(systemd-analyze security --offline=true "$unit" 2>&1 | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
[ -n "$exposure" ] || fail "systemd-analyze did not rate the unit"
echo "unit exposure: $exposure"
systemd-analyze security --offline=true --threshold=20 "$unit" >/dev/null 2>&1 \
  || fail "the unit's exposure $exposure is above 2.0"

# lintian: no errors; every warning left is one the README explains.
if command -v lintian >/dev/null; then
  tags=$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)
  grep '^E: ' <<<"$tags" && fail "lintian found errors"
  for tag in $(sed -n 's/^W: [^ ]*: \([a-z0-9-]*\).*/\1/p' <<<"$tags" | sort -u); do
    grep -q "\`$tag\`" README.md || fail "lintian warning not explained in README.md: $tag"
  done
  echo "lintian: no errors, warnings explained"
else
  fail "lintian is not installed (scripts/install-deps.sh installs it)"
fi

[ "$install" = --install ] || exit 0
[ "$(id -u)" -eq 0 ] || fail "--install needs root"
dpkg-query -W -f='${Status}' producao-automatica 2>/dev/null | grep -q "install ok installed" \
  && fail "producao-automatica is already installed here: not touching it"
account=producao-automatica
getent passwd "$account" >/dev/null && fail "a user $account exists here: not touching it"
for d in /etc/producao-automatica /var/log/producao-automatica /var/lib/producao-automatica; do
  [ ! -e "$d" ] || fail "$d exists here: not touching it"
done

# The next version: the same package with a higher version number.
dpkg-deb -R "$deb" "$check/next"
sed -i 's/^Version: .*/&+1/' "$check/next/DEBIAN/control"
next=$check/producao-automatica_next_amd64.deb
dpkg-deb -b --root-owner-group "$check/next" "$next" >/dev/null

# The maintainer scripts run as under systemd, in a mount namespace of their own: the
# systemd marker folder there, and a systemctl that records what it is asked.
mkdir -p "$check/stub"
cat >"$check/stub/systemctl" <<STUB
#!/bin/sh
echo "\$*" >>"$check/systemctl.log"
STUB
chmod +x "$check/stub/systemctl"
cat >"$check/run.sh" <<'RUN'
#!/usr/bin/env bash
# Run inside the namespace: install over a leftover group, run, upgrade, remove, purge.
set -euo pipefail
check=$1 deb=$2 next=$3 account=$4
mount -t tmpfs tmpfs /run/systemd 2>/dev/null || { mkdir -p /run/systemd && mount -t tmpfs tmpfs /run/systemd; }
mkdir /run/systemd/system
export PATH=$check/stub:$PATH DEBIAN_FRONTEND=noninteractive
log=$check/systemctl.log
# apt hands dpkg a PATH of its own (DPkg::Path): the recording systemctl goes first there.
apt_get() {
  apt-get -y -q --no-install-recommends -o "DPkg::Path=$check/stub:/usr/sbin:/usr/bin:/sbin:/bin" "$@" \
    >"$check/apt.log" 2>&1 || { cat "$check/apt.log"; exit 1; }
}
bad() { echo "$*"; status=1; }
status=0

groupadd --system "$account"  # left over by an earlier purge
apt_get install "$deb"
[ "$(command -v station-host)" = /usr/bin/station-host ] || bad "station-host is not on the PATH"
[ "$(id -gn "$account" 2>/dev/null)" = "$account" ] || bad "no service user in its own group"
QT_QPA_PLATFORM=offscreen station-host --init-demo --db "$check/plant.db" || bad "--init-demo failed"
[ -s "$check/plant.db" ] || bad "no database made"
[ "$(stat -c %a:%U:%G /etc/producao-automatica)" = 750:root:$account ] || bad "/etc/producao-automatica: $(stat -c %a:%U:%G /etc/producao-automatica)"
# The installed station boxes one box of the demo conveyor under the unit's memory rule
# (no memory both writable and executable: MemoryDenyWriteExecute=, through the same
# kernel switch) and its umask: the plug-in, Qt, the socket and the label all work so.
port=$(perl -MIO::Socket::INET -e 'print IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1", LocalPort => 0)->sockport')
sqlite3 "$check/plant.db" "UPDATE TORVA_PCP__LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = $port WHERE ID_LINHA_PRODUCAO = 3;
  UPDATE TORVA_PCP__PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = '$check/zebra.prn';"
timeout 60 linesim torfresma --port "$port" --interval 100 --timeout 5000 --box 0000101010000300001R1008%21350g \
  >"$check/esteira.log" 2>&1 &
sim=$!
mkdir -p "$check/logs"
(umask 0027 && ClientName=ESTACAO01 QT_QPA_PLATFORM=offscreen TMPDIR=$check/logs timeout 60 \
  perl -e 'syscall(157, 65, 1, 0, 0, 0) == 0 or die "PR_SET_MDWE: $!\n"; exec @ARGV or die "$!\n"' \
  /usr/bin/station-host --db "$check/plant.db" --headless --line 3 --boxes 1) >"$check/estacao.log" 2>&1 \
  || bad "the installed station did not box under the unit's memory rule: $(tail -5 "$check/estacao.log")"
wait "$sim" || true
grep -q "200: " "$check/esteira.log" || bad "no box accepted: $(cat "$check/esteira.log")"
[ -s "$check/zebra.prn" ] || bad "no label printed"
[ -z "$(find "$check/logs" -name 'logEsteira*' -perm /o=r)" ] || bad "a monitor log readable by others"
echo "db=/var/lib/producao-automatica/plant.db" >/etc/producao-automatica/3.conf
mkdir -p /var/log/producao-automatica/3 && echo log >/var/log/producao-automatica/3/logEsteira.doc

: >"$log"
apt_get install "$next"
grep -qx "try-restart $account@\*.service" "$log" || bad "upgrade did not restart the running lines: $(cat "$log")"
grep -q "^stop" "$log" && bad "upgrade stopped the lines instead of restarting them"
[ -f /etc/producao-automatica/3.conf ] || bad "upgrade lost the line's configuration"
apt_get install --reinstall "$next"  # configure again: the user and group are there

: >"$log"
apt_get remove producao-automatica
grep -qx "stop $account@\*.service" "$log" || bad "remove left the lines running: $(cat "$log")"
[ ! -e /usr/bin/station-host ] || bad "station-host left behind"
[ -f /etc/producao-automatica/3.conf ] && [ -d /var/log/producao-automatica/3 ] || bad "remove took the configuration or logs"

apt_get purge producao-automatica
[ ! -e /etc/producao-automatica ] || bad "purge left /etc/producao-automatica"
[ ! -e /var/log/producao-automatica ] || bad "purge left the monitor logs"
[ -d /var/lib/producao-automatica ] || bad "purge took the plant's database folder"
exit "$status"
RUN
status=0
unshare -m --propagation private bash "$check/run.sh" "$check" "$(realpath "$deb")" "$next" "$account" || status=1
# What the test made on this machine goes again.
dpkg-query -W -f='${Status}' producao-automatica 2>/dev/null | grep -q "ok installed" \
  && DEBIAN_FRONTEND=noninteractive apt-get purge -y -q producao-automatica >/dev/null
getent passwd "$account" >/dev/null && userdel "$account"
getent group "$account" >/dev/null && groupdel "$account"
rm -rf /etc/producao-automatica /var/log/producao-automatica /var/lib/producao-automatica
[ "$status" -eq 0 ] || fail "the package does not install, upgrade, remove and purge as it should"
echo "installed over a leftover group, ran --init-demo, upgraded, removed, purged: ok"

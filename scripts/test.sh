#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite twice: once as
# built for the plants, once under AddressSanitizer and UndefinedBehaviorSanitizer; then
# the platform's threads under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export CCACHE_DIR=${CCACHE_DIR:-$root/.cache/ccache}
export CCACHE_BASEDIR=$root

echo "== build"
bash scripts/build.sh --preset planta
echo "== tests"
(cd build && ctest -j2 --output-on-failure --timeout 300)

echo "== Debian package"
# Installed, upgraded, removed and purged only as root, and only where nothing of the
# package is on the machine (no package, no service user, none of its folders).
leftover=
dpkg-query -W -f='${Status}' producao-automatica 2>/dev/null | grep -q "installed" && leftover="the package"
getent passwd producao-automatica >/dev/null && leftover="the user producao-automatica"
for d in /etc/producao-automatica /var/log/producao-automatica /var/lib/producao-automatica; do
  [ -e "$d" ] && leftover=$d
done
if [ "$(id -u)" -eq 0 ] && [ -z "$leftover" ]; then
  bash scripts/package.sh build --install
else
  [ -z "$leftover" ] || echo "not installing the package: $leftover is on this machine"
  bash scripts/package.sh build
fi

echo "== build (sanitizers)"
bash scripts/build.sh --preset sanitizadores
echo "== tests (sanitizers)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest -j2 --output-on-failure --timeout 600)

echo "== build (ThreadSanitizer: the platform's threads)"
bash scripts/build.sh --preset threads -- test_platform
echo "== tests (ThreadSanitizer)"
export TSAN_OPTIONS=suppressions=$root/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1
(cd build-tsan && ctest -j2 --output-on-failure --timeout 900)

echo "== fuzzing the scale decoder, the OPC UA responses and the ZPL renderer"
bash scripts/fuzz.sh 15

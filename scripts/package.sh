#!/usr/bin/env bash
# Builds the Debian package of Zonalyze: a Release build in build-package/ with the hardening
# flags Debian builds its own packages with, then CPack, then lintian's verdict (errors fail).
# Prints where the package is; install it with
#   sudo apt install ./build-package/zonalyze_<version>_<arch>.deb
# BUILD_DIR chooses another build folder, JOBS the number of parallel compile jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build-package}"
JOBS="${JOBS:-$(nproc)}"

# Stack protector, fortified calls, full RELRO with immediate binding, as dpkg-buildflags gives
# them for Debian 12.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DZONALYZE_GUI=ON -DZONALYZE_BENCH=OFF \
    -DZONALYZE_SANITIZE=OFF -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$BUILD_DIR" -j "$JOBS"

rm -f "$BUILD_DIR"/zonalyze_*.deb
(cd "$BUILD_DIR" && cpack -G DEB)
deb=$(ls "$BUILD_DIR"/zonalyze_*.deb)
if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb"
fi
echo "Built $deb"
dpkg-deb -f "$deb" Package Version Depends

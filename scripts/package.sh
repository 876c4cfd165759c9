#!/usr/bin/env bash
# Builds the Debian package of the installation, build/package/velora-server_*.deb:
# the release build of the programs alone (package preset: no tests or
# benchmarks, for /usr, the unit in the distribution's unit folder, Debian's
# hardening flags), then cpack. Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh >&2
unit_dir=$(pkg-config --variable=systemdsystemunitdir systemd)
[[ $unit_dir == /* ]] || { echo "package.sh: systemd names no unit folder" >&2; exit 1; }
# Debian's hardening flags, as a package of the distribution is built with,
# without debug information.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g dpkg-buildflags --get "$1"; }
cmake --preset package -DVELORA_SYSTEMD_UNIT_DIR="$unit_dir" \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build --preset package ${VELORA_BUILD_JOBS:+-j "$VELORA_BUILD_JOBS"} >&2
rm -f build/package/velora-server_*.deb
(cd build/package && cpack -G DEB >&2)
ls build/package/velora-server_*.deb

#!/usr/bin/env bash
# Installs the Debian packages the build needs (clang 14 with libFuzzer and the
# sanitizer runtimes, llvm-14 for its symbolizer and lld-14, the linker of the
# ci and fuzz presets, for the fuzz build; Qt 6
# Widgets and libcurl for the control program and the status window, and
# fonts-wine for the free Tahoma its forms are laid out for; systemd
# for the service controller's test against a real user manager and its unit
# folder; python3, whose HTML parser reads the pages the end-to-end test
# keeps; dpkg-dev, file and lintian for the Debian package of
# scripts/package.sh and its check); does nothing when all are present.
set -euo pipefail
packages=(
  g++ cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libicu-dev libpugixml-dev libsystemd-dev libzip-dev libssl-dev
  qt6-base-dev libcurl4-openssl-dev fonts-dejavu-core fonts-wine
  clang-14 libclang-rt-14-dev llvm-14 lld-14
  systemd python3
  dpkg-dev file lintian
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

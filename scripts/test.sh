#!/usr/bin/env bash
# Builds the dev preset (AddressSanitizer + UBSan) and runs every test through
# CTest, then gives every fuzz program a short run (scripts/fuzz.sh: a second
# build, with clang); a test failure or a crash fails.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev
ctest --preset dev
# FUZZ_SKIP names programs with an open finding (fuzz/crashes-found/README.md).
FUZZ_SKIP="${FUZZ_SKIP-}" ./scripts/fuzz.sh "${VELORA_FUZZ_SECONDS:-5}"

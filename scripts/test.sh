#!/usr/bin/env bash
# Builds the dev preset (AddressSanitizer + UBSan) and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev
ctest --preset dev

#!/usr/bin/env bash
# Builds the ci preset once (clang, AddressSanitizer + UBSan, the libraries
# with the fuzzer's coverage hooks, so the tests and the fuzz programs share
# one build), runs every test through CTest, then gives every fuzz program a
# short run; a test failure or a crash fails.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset ci
cmake --build --preset ci
ctest --preset ci
# FUZZ_SKIP names programs with an open finding (fuzz/crashes-found/README.md).
FUZZ_SKIP="${FUZZ_SKIP-}" VELORA_FUZZ_PRESET=ci ./scripts/fuzz.sh "${VELORA_FUZZ_SECONDS:-5}"

#!/usr/bin/env bash
# Builds the ci preset once (clang, AddressSanitizer + UBSan, the libraries
# with the fuzzer's coverage hooks, so the tests and the fuzz programs share
# one build), runs every test through CTest, checks the Debian package
# (scripts/package-check.sh), then gives every fuzz program a short run; a
# test failure, a fault of the package or a crash fails.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset ci
cmake --build --preset ci
ctest --preset ci
# The Debian package: built from a lean release build, its files, lintian and
# its unpacked server (started by the ci build's host test program).
./scripts/package-check.sh build/ci/tests/velora_host_tests
# FUZZ_SKIP names programs with an open finding (fuzz/crashes-found/README.md).
FUZZ_SKIP="${FUZZ_SKIP-}" VELORA_FUZZ_PRESET=ci ./scripts/fuzz.sh "${VELORA_FUZZ_SECONDS:-5}"

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test that must pass.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
"$ROOT/scripts/build.sh"
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" --timeout 600

# A short fuzz run of the configuration reader and the unwrapping (clang, libFuzzer, ASan).
FUZZ_SECONDS="${FUZZ_SECONDS:-15}" "$ROOT/tests/fuzz/smoke.sh" "${BUILD_DIR}-fuzz"

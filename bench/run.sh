#!/usr/bin/env bash
# Builds the benchmarks (Release, in BUILD_DIR, default build-bench) and prints each one
# against its peer, measured in this run. Sizes in MiB: DOWNLOAD_MIB, DIGEST_MIB (1024 each).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-bench}"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$BUILD_DIR" -j2 download_bench digest_bench >/dev/null

echo "| Benchmark | Norvale | Peer | Ratio (Norvale/peer) | Norvale peak RSS | Peer peak RSS |"
echo "|---|---|---|---|---|---|"
"$BUILD_DIR/bench/download_bench" "${DOWNLOAD_MIB:-1024}"
"$BUILD_DIR/bench/digest_bench" "${DIGEST_MIB:-1024}"

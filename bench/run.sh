#!/usr/bin/env bash
# Builds the benchmarks (Release, in BUILD_DIR, default build-bench) and prints each one
# against its peer, measured in this run. Sizes in MiB: DOWNLOAD_MIB, DIGEST_MIB (1024 each);
# hosts-file lines: HOST_LINES (1,000,000); round trips of the bridge: BRIDGE_CALLS (10,000).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build-bench}"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$BUILD_DIR" -j2 download_bench digest_bench host_bench bridge_bench norvale norvale-machine \
  norvale-config >/dev/null

echo "| Benchmark | Norvale | Peer | Ratio (Norvale/peer) | Norvale peak RSS | Peer peak RSS |"
echo "|---|---|---|---|---|---|"
"$BUILD_DIR/bench/download_bench" "${DOWNLOAD_MIB:-1024}"
"$BUILD_DIR/bench/digest_bench" "${DIGEST_MIB:-1024}"
"$BUILD_DIR/bench/host_bench" "${HOST_LINES:-1000000}"

echo
echo "Bridge round trips, ${BRIDGE_CALLS:-10000} calls each side; goal: plain client callc p50 <= 0.3 ms,"
echo "Chromium callc within 1.2x of its own bare synchronous request."
echo
echo "| Bridge round trip | callc p50 | bare p50 | Ratio p50 | callc p99 | bare p99 | Ratio p99 |"
echo "|---|---|---|---|---|---|---|"
"$BUILD_DIR/bench/bridge_bench" "${BRIDGE_CALLS:-10000}"
NORVALE_PROGRAM="$BUILD_DIR/src/app/norvale" \
  NORVALE_MACHINE_TOOL="$BUILD_DIR/tools/norvale-machine/norvale-machine" \
  NORVALE_CONFIG_TOOL="$BUILD_DIR/tools/norvale-config/norvale-config" \
  node "$ROOT/bench/bridge_bench_browser.js" "${BRIDGE_CALLS:-10000}"

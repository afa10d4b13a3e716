#!/usr/bin/env bash
# The assistant's main job as far as it exists: a machine image, the bank's item configuration
# wrapped with a fresh key as the bank's server publishes it, then loaded back and listed as
# the program reads it.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
"$ROOT/scripts/build.sh"

WORK="${NORVALE_DEMO_DIR:-$(mktemp -d /tmp/norvale-demo-XXXXXX)}"
MACHINE="$WORK/machine"
TOOL_MACHINE="$BUILD_DIR/tools/norvale-machine/norvale-machine"
TOOL_CONFIG="$BUILD_DIR/tools/norvale-config/norvale-config"

echo "== machine image in $MACHINE"
"$TOOL_MACHINE" --machine "$MACHINE" init --force
"$TOOL_MACHINE" --machine "$MACHINE" reg query 'HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion' /v ProductName

echo "== the bank's key pair and the protected configuration"
rm -f "$WORK/bank.key" "$WORK/bank.pub"
"$TOOL_CONFIG" keygen --out "$WORK/bank"
"$TOOL_CONFIG" wrap --public-key "$WORK/bank.pub" "$ROOT/samples/item_Norvale.xml" >"$WORK/item_Norvale.xml.txt"
echo "wrote $WORK/item_Norvale.xml.txt ($(wc -c <"$WORK/item_Norvale.xml.txt") bytes)"

echo "== the configuration as the assistant reads it"
"$TOOL_CONFIG" lint --key "$WORK/bank.key" "$WORK/item_Norvale.xml.txt"

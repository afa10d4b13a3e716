#!/usr/bin/env bash
# The assistant's main job as far as it exists: a machine image with the installation's
# settings, the bank's item configuration wrapped with a fresh key and published on a loopback
# web server as the bank's public server does, then the assistant itself (driven through its
# script front end, as the page would drive it) fetching, unwrapping and loading it, telling
# the page about every item, then running the page's check run — every general check and
# every item — repairing what failed and checking again.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
"$ROOT/scripts/build.sh"

WORK="${NORVALE_DEMO_DIR:-$(mktemp -d /tmp/norvale-demo-XXXXXX)}"
MACHINE="$WORK/machine"
WWW="$WORK/www"
MACHINE_TOOL="$BUILD_DIR/tools/norvale-machine/norvale-machine"
CONFIG_TOOL="$BUILD_DIR/tools/norvale-config/norvale-config"
NORVALE="$BUILD_DIR/src/app/norvale"

echo "== machine image in $MACHINE"
"$MACHINE_TOOL" --machine "$MACHINE" init --force

echo "== the bank publishes its protected item configuration"
rm -rf "$WWW" "$WORK/bank.key" "$WORK/bank.pub"
mkdir -p "$WWW/download/helper"
echo "<html><body>Norvale bank</body></html>" >"$WWW/index.html"
"$CONFIG_TOOL" keygen --out "$WORK/bank"
"$CONFIG_TOOL" wrap --public-key "$WORK/bank.pub" "$ROOT/samples/item_Norvale.xml" \
  >"$WWW/download/helper/item_Norvale.xml.txt"
python3 -u -m http.server --bind 127.0.0.1 --directory "$WWW" 0 >"$WORK/www.log" 2>&1 &
SERVER=$!
trap 'kill "$SERVER" 2>/dev/null || true' EXIT
PORT=""
for _ in $(seq 50); do
  PORT="$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$WORK/www.log" | head -n 1)"
  [ -n "$PORT" ] && break
  sleep 0.1
done
[ -n "$PORT" ] || { echo "run: the web server did not start" >&2; exit 1; }
SITE="http://127.0.0.1:$PORT"
echo "bank site: $SITE/"

echo "== installation settings"
KEY="Z:${WORK//\//\\}\\bank.key"
for setting in "PublicSiteUrl=$SITE/" \
               "PublicConfigUrl=$SITE/download/helper/item_Norvale.xml.txt" \
               "ConfigKeyFile=$KEY"; do
  "$MACHINE_TOOL" --machine "$MACHINE" reg add 'HKLM\SOFTWARE\Quarvel\Norvale' /reg:32 \
    /v "${setting%%=*}" /d "${setting#*=}" /f >/dev/null
done
"$MACHINE_TOOL" --machine "$MACHINE" reg query 'HKLM\SOFTWARE\Quarvel\Norvale' /reg:32

echo "== the assistant loads the configuration and fills the page"
coproc ASSISTANT { "$NORVALE" --machine "$MACHINE" --script --auto-reply; }
# Bash forgets the coprocess's variables once it has ended.
ASSISTANT_JOB=$ASSISTANT_PID
echo '{"op":"asyncallc","id":1,"name":"get_config","args":[],"callback":true}' >&"${ASSISTANT[1]}"
while IFS= read -r line <&"${ASSISTANT[0]}"; do
  echo "$line"
  case "$line" in *'"op":"callback"'*) break ;; esac
done
echo '{"op":"callc","id":2,"name":"get_data","args":["per_pro_url"]}' >&"${ASSISTANT[1]}"
IFS= read -r line <&"${ASSISTANT[0]}" && echo "$line"

# One asynchronous command; prints "command argument -> result".
ID=10
run() {
  ID=$((ID + 1))
  echo "{\"op\":\"asyncallc\",\"id\":$ID,\"name\":\"$1\",\"args\":[$2],\"callback\":true}" \
    >&"${ASSISTANT[1]}"
  while IFS= read -r line <&"${ASSISTANT[0]}"; do
    case "$line" in
      *'"op":"callback"'*"\"id\":$ID,"*|*"\"id\":$ID,"*'"op":"callback"'*)
        RESULT="$(sed -n 's/.*"value":\(.*\)}$/\1/p' <<<"$line")"
        printf '%-10s %-16s -> %s\n' "$1" "$2" "$RESULT"
        return ;;
    esac
  done
}
CHECKS="registry host cfca antivirus firewall iehomepage level compatibility trust sslcache
        connection dns url"
echo "== the check run"
for check in $CHECKS; do run do_check "\"$check\""; done
for item in 0 1 2; do run do_check "$item"; done
echo "== one-click repair of what can be repaired, then the checks again"
echo "(--auto-reply answers every box with OK, so the root certificate's import is refused)"
for check in registry host cfca iehomepage level; do run do_fix "\"$check\""; done
for check in $CHECKS; do run do_check "\"$check\""; done
exec {ASSISTANT[1]}>&-
while IFS= read -r line <&"${ASSISTANT[0]}"; do echo "$line"; done
wait "$ASSISTANT_JOB"

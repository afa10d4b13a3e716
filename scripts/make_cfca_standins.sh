#!/usr/bin/env bash
# Makes the four subordinate CFCA certificates the program carries until their published bytes
# are supplied: the same subject (C=CN, O=<name>, no common name), issuer, serial number and
# validity as the published ones, signed by throwaway keys (so their signatures do not verify
# against the real CFCA keys). The published "CFCA Root CA" (cfca-root-ca.pem) is kept as it is.
# Usage: scripts/make_cfca_standins.sh [OUTDIR]   (default: data/cfca of the repo)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${1:-$ROOT/data/cfca}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$OUT"

cat > "$WORK/ca.cnf" <<'CNF'
[ca]
default_ca = standin
[standin]
database = $ENV::WORK/index.txt
new_certs_dir = $ENV::WORK
serial = $ENV::WORK/serialfile
default_md = sha1
policy = anything
unique_subject = no
email_in_dn = no
[anything]
countryName = optional
organizationName = optional
[ca_ext]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
CNF
export WORK
: > "$WORK/index.txt"

key() { openssl genrsa -out "$WORK/$1.key" 1024 2>/dev/null; }
key root

# make FILE ORG SERIAL NOT_BEFORE NOT_AFTER ISSUER_ORG ISSUER_KEY
make() {
    local file=$1 org=$2 serial=$3 from=$4 to=$5 issuer=$6 issuerKey=$7
    [ -f "$WORK/$file.key" ] || key "$file"
    openssl req -new -key "$WORK/$file.key" -subj "/C=CN/O=$org" -out "$WORK/$file.csr"
    # A self-signed certificate of the issuer's name carries that name into the signing.
    openssl req -new -x509 -key "$WORK/$issuerKey.key" -subj "/C=CN/O=$issuer" \
        -days 1 -out "$WORK/$issuerKey.issuer.pem"
    echo "$serial" > "$WORK/serialfile"
    openssl ca -batch -config "$WORK/ca.cnf" -name standin -extensions ca_ext \
        -cert "$WORK/$issuerKey.issuer.pem" -keyfile "$WORK/$issuerKey.key" \
        -in "$WORK/$file.csr" -startdate "$from" -enddate "$to" \
        -notext -out "$OUT/$file.pem" 2>/dev/null
}

make cfca-policy-ca "CFCA Policy CA" 394468AB 20000612041000Z 20200612043000Z "CFCA Root CA" root
make cfca-operation-ca "CFCA Operation CA" 39448BB9 20000612060000Z 20200612060000Z "CFCA Policy CA" cfca-policy-ca
make cfca-operation-ca1 "CFCA Operation CA1" 39448A6D 20030828000000Z 20200612000000Z "CFCA Root CA" root
make cfca-operation-ca2 "CFCA Operation CA2" 39449877 20041206000000Z 20191120000000Z "CFCA Root CA" root
for f in "$OUT"/cfca-*.pem; do
    openssl x509 -in "$f" -noout -subject -issuer -serial -startdate -enddate
done

#!/usr/bin/env bash
# Test fixture: a packaged show signed after packing, as an author signs a release. A throwaway key and certificate,
# the show packed by halvane-pack, then signed with osslsigncode; the show tests run the result.
# Usage: sign_packed_show.sh BIN_DIR OUT_DIR WINE_LAUNCHER
set -euo pipefail
bin=$1 out=$2 launcher=$3

rm -rf "$out"
mkdir -p "$out"
cd "$out"
trap 'status=$?; [ $status -eq 0 ] || cat ./*.log >&2; exit $status' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Halvane throwaway test signer" \
    -keyout key.pem -out cert.pem >openssl.log 2>&1
cp "$bin/halvane.exe" stub.exe
cp "$bin/standin-projector.exe" projector.exe
cp "$bin/tamblerun.dll" tamblerun.dll
printf '[Settings]\r\nPassword=0\r\n' >signedshow.ini
# Relative names: Wine starts the packer in this directory.
"$launcher" "$bin/halvane-pack.exe" build -o unsigned.exe --stub stub.exe projector.exe tamblerun.dll \
    signedshow.ini >pack.log 2>&1 </dev/null
osslsigncode sign -certs cert.pem -key key.pem -n "Halvane signed show" -in unsigned.exe -out signedshow.exe \
    >sign.log 2>&1
rm -f key.pem stub.exe projector.exe tamblerun.dll signedshow.ini unsigned.exe

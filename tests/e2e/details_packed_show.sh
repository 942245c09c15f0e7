#!/usr/bin/env bash
# Test fixture: a show packed by the Windows packer under Wine with its own icon (256-pixel PNG image and three
# bitmaps, drawn by ImageMagick) and version details, read back on the host side by icoutils' wrestool, then signed
# with osslsigncode and verified. The show tests read both programs' details through Windows and play the signed one.
# Usage: details_packed_show.sh BIN_DIR OUT_DIR WINE_LAUNCHER
set -euo pipefail
bin=$1 out=$2 launcher=$3

rm -rf "$out"
mkdir -p "$out"
cd "$out"
trap 'status=$?; [ $status -eq 0 ] || cat ./*.log >&2; exit $status' EXIT

# Blue with a white disc in the middle: the tests look for white at the centre of every size.
convert -size 256x256 xc:'#1040C0' -fill white -draw 'circle 128,128 128,48' \
    -define icon:auto-resize=256,48,32,16 show.ico
icotool -l show.ico >icotool.log
grep -q -- '--width=256 --height=256' icotool.log

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Halvane throwaway test signer" \
    -keyout key.pem -out cert.pem >openssl.log 2>&1
cp "$bin/halvane.exe" stub.exe
cp "$bin/standin-projector.exe" projector.exe
cp "$bin/tamblerun.dll" tamblerun.dll
printf '[Settings]\r\nPassword=0\r\n' >detailsshow.ini
# Relative names: Wine starts the packer in this directory. The arguments are UTF-8, as the packer reads them.
"$launcher" "$bin/halvane-pack.exe" build -o unsigned.exe --stub stub.exe --icon show.ico \
    --version-info "FileDescription=Moonlight Tour" --version-info "ProductName=Moonlight" \
    --version-info "CompanyName=Night Owl Films" --version-info "FileVersion=2.5.1.7" \
    --version-info "ProductVersion=2.5" --version-info "LegalCopyright=(c) 2026 Night Owl Films" \
    projector.exe tamblerun.dll detailsshow.ini >pack.log 2>&1 </dev/null

# icoutils' reader: the main group and the version resource are there, and the icon file it rebuilds from the group
# begins with every byte of ours (wrestool pads the end).
wrestool -l unsigned.exe >wrestool.log
grep -q -- "--type=14 --name='MAINICON'" wrestool.log
wrestool -x --type=14 --name=MAINICON unsigned.exe >rebuilt.ico
cmp -n "$(stat -c %s show.ico)" show.ico rebuilt.ico >cmp.log 2>&1

osslsigncode sign -certs cert.pem -key key.pem -n "Moonlight Tour" -in unsigned.exe -out detailsshow.exe \
    >sign.log 2>&1
osslsigncode verify -CAfile cert.pem detailsshow.exe >verify.log 2>&1
grep -q "Signature verification: ok" verify.log
rm -f key.pem stub.exe projector.exe tamblerun.dll detailsshow.ini rebuilt.ico

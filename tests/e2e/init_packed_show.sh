#!/usr/bin/env bash
# Test fixture: a show packed as a new author packs it, with the Windows packer under Wine: "init" writes the settings
# file, "check" must find nothing to warn about in it, and "build" packs it with the stub, the stand-in projector and
# the hook library, checks on. The show tests run the result.
# Usage: init_packed_show.sh BIN_DIR OUT_DIR WINE_LAUNCHER
set -euo pipefail
bin=$1 out=$2 launcher=$3

rm -rf "$out"
mkdir -p "$out"
cd "$out"
trap 'status=$?; [ $status -eq 0 ] || cat ./*.log >&2; exit $status' EXIT

cp "$bin/halvane.exe" stub.exe
cp "$bin/standin-projector.exe" projector.exe
cp "$bin/tamblerun.dll" tamblerun.dll
# Relative names: Wine starts the packer in this directory.
"$launcher" "$bin/halvane-pack.exe" init . >init.log 2>&1 </dev/null
"$launcher" "$bin/halvane-pack.exe" check show.ini >check.log 2>&1 </dev/null
grep -q "nothing to warn about" check.log
"$launcher" "$bin/halvane-pack.exe" build --strict -o initshow.exe --stub stub.exe projector.exe tamblerun.dll \
    show.ini >pack.log 2>&1 </dev/null
rm -f stub.exe projector.exe tamblerun.dll

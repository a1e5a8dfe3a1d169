#!/usr/bin/env bash
# Packs the Windows download from a finished build (windows/build.sh calls it): the notices of
# every library linked into vesk.exe, a README, and dist/windows/vesk-VERSION-windows-x64.zip
# with SHA256SUMS beside it. The same commit gives the same bytes: every time stamp in the zip
# is the commit's (SOURCE_DATE_EPOCH) and the files keep one order.
#   package.sh BUILD DEPS   the vesk build folder and the third-party prefix
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1 deps=$2
out=dist/windows
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "windows/package.sh: $build names no project version" >&2; exit 1; }
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
python3 windows/notices.py "$build/vesk.map" "$deps" "$build" "$stage/THIRD-PARTY-NOTICES.txt"
sed "s/@VERSION@/$version/g" packaging/README-windows.txt >"$stage/README.txt"
cp LICENSE "$stage/LICENSE"
cp "$out/vesk.exe" "$stage/vesk.exe"

zip=vesk-$version-windows-x64.zip
rm -f "$out"/vesk-*-windows-x64.zip
python3 - "$stage" "$out/$zip" <<'PY'
import os, sys, time, zipfile
stage, target = sys.argv[1:3]
# A zip holds local time with two-second steps, from 1980 on.
when = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
with zipfile.ZipFile(target, "w") as archive:
    for name in ["vesk.exe", "LICENSE", "THIRD-PARTY-NOTICES.txt", "README.txt"]:
        entry = zipfile.ZipInfo(name, when)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.create_system = 0
        entry.external_attr = 0
        with open(os.path.join(stage, name), "rb") as data:
            archive.writestr(entry, data.read(), compresslevel=9)
PY
(cd "$out" && sha256sum "$zip" >SHA256SUMS)
echo "$out/$zip ($(stat -c %s "$out/$zip") bytes)"

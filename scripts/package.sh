#!/usr/bin/env bash
# Builds both downloads of vesk from clean build folders (installing what it needs): the Debian
# package dist/vesk_VERSION_amd64.deb and the Windows zip dist/windows/vesk-VERSION-windows-x64.zip
# with SHA256SUMS. Two runs from one commit give the same bytes: every time stamp is the
# commit's (SOURCE_DATE_EPOCH).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/deps.sh package
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH

# Debian's hardening flags; the prefix map keeps the checkout's path out of the binary.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
build=$root/build-package
rm -rf "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVESK_WERROR=ON -DVESK_SANITIZE=OFF \
  -DVESK_FUZZ=OFF -DVESK_TESTS=OFF -DVESK_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
mkdir -p dist
rm -f dist/vesk_*_amd64.deb
cp "$build"/vesk_*_amd64.deb dist/
echo "$(ls dist/vesk_*_amd64.deb) ($(stat -c %s dist/vesk_*_amd64.deb) bytes)"

windows_build=$root/build-package-windows
rm -rf "$windows_build"
VESK_WINDOWS_BUILD=$windows_build bash windows/build.sh

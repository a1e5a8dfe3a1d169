#!/usr/bin/env bash
# Builds the Windows program on Debian 12 (as root; installs what it needs): the third-party
# libraries from Debian's sources (cached after the first build), then vesk from the root
# CMakeLists.txt with mingw-w64, linked statically into one self-contained executable,
# dist/windows/vesk.exe, stripped, with its debug information beside it in vesk.exe.debug, and
# the download dist/windows/vesk-VERSION-windows-x64.zip (windows/package.sh). With --tests the
# Windows test programs are built too, into build-windows/bin, and listed in
# build-windows/windows-tests.txt. VESK_WINDOWS_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tests=OFF
[[ ${1:-} == --tests ]] && tests=ON

bash scripts/deps.sh windows
deps=$(bash windows/third_party.sh)

build=${VESK_WINDOWS_BUILD:-$root/build-windows}
# A new third-party prefix (other pins, another build of them): what CMake found in the old one
# must not stay in its cache.
if [[ $(cat "$build/third-party-prefix" 2>/dev/null) != "$deps" ]]; then
  rm -f "$build/CMakeCache.txt"
  mkdir -p "$build"
  echo "$deps" >"$build/third-party-prefix"
fi
# pkg-config must see only the cross-built libraries, never the host's.
export PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig PKG_CONFIG_PATH=
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/windows/mingw-w64.cmake" \
  -DVESK_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release -DVESK_WERROR=ON \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g -DNDEBUG" \
  -DVESK_TESTS=$tests -DVESK_BENCH=OFF -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$build/bin" >/dev/null
cmake --build "$build" -j"$(nproc)"

mkdir -p dist/windows
# Crash analysis finds the debug information through the debug link the stripped exe carries.
(
  cd dist/windows
  x86_64-w64-mingw32-objcopy --only-keep-debug "$build/bin/vesk.exe" vesk.exe.debug
  x86_64-w64-mingw32-objcopy --strip-all --add-gnu-debuglink=vesk.exe.debug \
    "$build/bin/vesk.exe" vesk.exe
)
imports=$(bash windows/check_imports.sh dist/windows/vesk.exe)
echo "dist/windows/vesk.exe ($(stat -c %s dist/windows/vesk.exe) bytes; imports: $imports)"
bash windows/package.sh "$build" "$deps"

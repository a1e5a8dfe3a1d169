#!/usr/bin/env bash
# Builds the Windows program on Debian 12 (as root; installs what it needs): the third-party
# libraries from Debian's sources (cached after the first build), then vesk from the root
# CMakeLists.txt with mingw-w64, linked statically into one self-contained executable,
# dist/windows/vesk.exe. With --tests the Windows test programs are built too, into
# build-windows/bin, and listed in build-windows/windows-tests.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tests=OFF
[[ ${1:-} == --tests ]] && tests=ON

bash scripts/deps.sh windows
deps=$(bash windows/third_party.sh)

build=$root/build-windows
# pkg-config must see only the cross-built libraries, never the host's.
export PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig PKG_CONFIG_PATH=
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/windows/mingw-w64.cmake" \
  -DVESK_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release -DVESK_WERROR=ON \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DVESK_TESTS=$tests -DVESK_BENCH=OFF -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$build/bin" >/dev/null
cmake --build "$build" -j"$(nproc)"

mkdir -p dist/windows
cp "$build/bin/vesk.exe" dist/windows/vesk.exe
# Self-contained: every DLL it imports must come with Windows itself.
imports=$(x86_64-w64-mingw32-objdump -p dist/windows/vesk.exe | awk '/DLL Name:/ { print tolower($3) }')
foreign=$(grep -viE '^(kernel32|advapi32|ws2_32|user32|bcrypt|crypt32|shell32|iphlpapi|gdi32|ole32|msvcrt|api-ms-win-crt-[a-z0-9-]+|ucrtbase)\.dll$' <<<"$imports" || true)
if [[ -n $foreign ]]; then
  echo "windows/build.sh: vesk.exe needs DLLs that Windows does not have: $foreign" >&2
  exit 1
fi
echo "dist/windows/vesk.exe ($(stat -c %s dist/windows/vesk.exe) bytes; imports: $(echo $imports))"

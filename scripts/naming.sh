#!/usr/bin/env bash
# Checks every name in the sources against .clang-tidy's naming rule, on both platforms' files.
# clang-tidy parses with clang-16, which claims C++20 concepts only partly: libstdc++ 12 then
# hides std::expected. The Linux files are parsed against libc++ instead; the files built only
# for Windows against mingw-w64's libstdc++, told that concepts are complete (clang 16 has what
# <expected> uses from them).
set -euo pipefail
cd "$(dirname "$0")/.."
linux=build-tidy
windows=build-tidy-windows
cmake -S . -B "$linux" -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_C_COMPILER=clang-16 \
  -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DVESK_FUZZ=ON >/dev/null

# The Windows compile commands come from the mingw build's own configuration, over the
# third-party libraries windows/build.sh builds (cached after its first run).
deps=$(bash windows/third_party.sh)
PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig PKG_CONFIG_PATH= \
  cmake -S . -B "$windows/all" -DCMAKE_TOOLCHAIN_FILE="$PWD/windows/mingw-w64.cmake" \
  -DVESK_WINDOWS_DEPS="$deps" -DVESK_TESTS=ON -DVESK_BENCH=OFF \
  -DCMAKE_CXX_USE_RESPONSE_FILE_FOR_INCLUDES=OFF >/dev/null
# Only the files the Linux commands leave out: the rest parse the same on both.
python3 - "$linux" "$windows" <<'EOF'
import json, sys
linux, windows = sys.argv[1:]
seen = {entry["file"] for entry in json.load(open(f"{linux}/compile_commands.json"))}
entries = json.load(open(f"{windows}/all/compile_commands.json"))
only = [entry for entry in entries if entry["file"] not in seen]
if not only:
    sys.exit("naming: the mingw build lists no file of its own")
with open(f"{windows}/compile_commands.json", "w") as out:
    json.dump(only, out)
EOF
mingw_args=(-extra-arg=--target=x86_64-w64-mingw32 -extra-arg=-std=c++2b
            -extra-arg=-U__cpp_concepts -extra-arg=-D__cpp_concepts=202002L)
while read -r dir; do
  mingw_args+=("-extra-arg=-isystem$dir")
done < <(x86_64-w64-mingw32-g++-posix -xc++ -E -v /dev/null 2>&1 | sed -n 's|^ \(/.*/include/c++.*\)$|\1|p')

out=$(mktemp)
trap 'rm -f "$out"' EXIT
sources="$PWD/(src|tests|bench|fuzz)/"
run-clang-tidy-16 -p "$linux" -j"$(nproc)" -quiet -use-color=0 "$sources" >"$out" 2>&1 || true
run-clang-tidy-16 -p "$windows" -j"$(nproc)" -quiet -use-color=0 "${mingw_args[@]}" "$sources" \
  >>"$out" 2>&1 || true
if grep -q 'readability-identifier-naming' "$out"; then
  grep -A2 'readability-identifier-naming' "$out" | sort -u
  echo "naming: names above break the rule in .clang-tidy" >&2
  exit 1
fi
if grep -q 'error:' "$out"; then
  grep 'error:' "$out" | sort -u
  echo "naming: clang-tidy could not parse every file" >&2
  exit 1
fi
echo "naming: every name follows the rule"

#!/usr/bin/env bash
# Checks every name in the sources against .clang-tidy's naming rule. clang-tidy parses with
# clang-16 and libc++, because libstdc++ 12 offers std::expected only to compilers that claim
# full C++20 concepts. Files built only for Windows are not in this build's compile commands.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-tidy
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_C_COMPILER=clang-16 \
  -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DVESK_FUZZ=ON >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
run-clang-tidy-16 -p "$build" -j"$(nproc)" -quiet -use-color=0 "$PWD/(src|tests|bench|fuzz)/" \
  >"$out" 2>&1 || true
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

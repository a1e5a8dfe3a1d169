#!/usr/bin/env bash
# Builds the Release vesk that users run into build-release. Every option is stated here, so the
# directory never takes anything from another configuration's cache.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVESK_WERROR=ON -DVESK_SANITIZE=OFF \
  -DVESK_FUZZ=OFF -DVESK_TESTS=OFF -DVESK_BENCH=OFF >/dev/null
cmake --build build-release --target vesk -j"$(nproc)"

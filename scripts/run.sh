#!/usr/bin/env bash
# Installs what vesk needs, builds it and starts the manager.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target vesk -j"$(nproc)"
exec ./build/vesk "$@"

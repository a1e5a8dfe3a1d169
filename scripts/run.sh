#!/usr/bin/env bash
# Installs what vesk needs, builds it and starts the manager.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
bash scripts/build-release.sh
exec ./build-release/vesk "$@"

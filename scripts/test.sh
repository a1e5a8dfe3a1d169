#!/usr/bin/env bash
# Installs what the tests need, builds vesk (plain and with sanitizers) and runs every test
# against real peers: OpenSSH's sshd, a test SSH server, gnome-keyring on a private D-Bus
# session and tmux. Each test starts and stops the servers it uses.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON -DVESK_WERROR=ON \
  -DVESK_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
dbus-run-session -- bash scripts/with-keyring.sh \
  ctest --test-dir build-asan -L 'unit|integration' --output-on-failure -j"$jobs" || status=1
dbus-run-session -- bash scripts/with-keyring.sh \
  ctest --test-dir build --output-on-failure -j"$jobs" || status=1
exit $status

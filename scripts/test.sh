#!/usr/bin/env bash
# Installs what the tests need, builds vesk (plain and with sanitizers) and runs every test
# against real peers: OpenSSH's sshd, a test SSH server, gnome-keyring on a private D-Bus
# session and tmux. Each test starts and stops the servers it uses.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test

jobs=$(nproc)
# The build users get from scripts/run.sh, warnings as errors like every other build.
bash scripts/build-release.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON -DVESK_SANITIZE=OFF \
  -DVESK_FUZZ=OFF -DVESK_TESTS=ON -DVESK_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON -DVESK_WERROR=ON \
  -DVESK_FUZZ=OFF -DVESK_TESTS=ON -DVESK_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
dbus-run-session -- bash scripts/with-keyring.sh \
  ctest --test-dir build-asan -L 'unit|integration' --output-on-failure -j"$jobs" \
  | tee "$logs/asan" || status=1
dbus-run-session -- bash scripts/with-keyring.sh \
  ctest --test-dir build -LE 'wine|package' --output-on-failure -j"$jobs" | tee "$logs/linux" ||
  status=1
# The Windows build: cross-compiled with mingw-w64, its tests run under Wine.
bash windows/test.sh | tee "$logs/windows" || status=1
# The two downloads: built twice and compared, the .deb linted, installed, used and removed, the
# zip's contents and vesk.exe's resources read back (tests/package/check.sh).
bash tests/package/check.sh | tee "$logs/package" || status=1

# Fuzz smoke run: every libFuzzer target for a few seconds on its corpus (scripts/fuzz.sh).
steps_failed=()
bash scripts/fuzz.sh 10 || steps_failed+=(fuzz)

# Names: the rule in .clang-tidy (scripts/naming.sh).
bash scripts/naming.sh || steps_failed+=(naming)

# One closing count over all the runs.
passed=0
failed=0
for log in asan linux; do
  if line=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$logs/$log" | tail -1); then
    read -r f _ _ _ _ n <<<"$line"
    passed=$((passed + n - f))
    failed=$((failed + f))
  else
    failed=$((failed + 1))  # a run that did not get as far as its count
  fi
done
for log in windows package; do
  if line=$(grep -Eo '^[0-9]+ passed, [0-9]+ failed' "$logs/$log" | tail -1); then
    read -r p _ f _ <<<"$line"
    passed=$((passed + p))
    failed=$((failed + f))
  else
    failed=$((failed + 1))
  fi
done
# A step without tests of its own counts as one that failed, and is named.
failed=$((failed + ${#steps_failed[@]}))
((failed == 0)) || status=1
echo "$passed passed, $failed failed${steps_failed[*]:+ (and: ${steps_failed[*]})}"
exit $status

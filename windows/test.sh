#!/usr/bin/env bash
# Cross-builds vesk's Windows sources with mingw-w64 and runs the Windows tests under Wine in a
# fresh Wine prefix. The tests run inside tmux, so that Wine gives them a real console; their
# results come back through GoogleTest's JSON report. The last line is "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows

cmake -S windows -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/windows/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"

WINEPREFIX=$(mktemp -d /tmp/vesk-wine.XXXXXX)
export WINEPREFIX WINEDEBUG=-all
socket=vesk-wine-$$
done_file=$WINEPREFIX/done
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# The first start of a prefix sets it up, which takes a while.
timeout 300 wineboot -i >/dev/null 2>&1
rm -f "$build/results.json"
# 120×30: the console size the tests expect to read back.
tmux -L "$socket" new-session -d -x 120 -y 30 \
  "cd '$build' && WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all VESK_WINDOWS_CONSOLE=1 \
   VESK_WINDOWS_CONSOLE_SIZE=120x30 wine vesk_windows_tests.exe \
   --gtest_output=json:results.json; echo \$? > '$done_file'"
deadline=$((SECONDS + 300))
until [[ -s $done_file ]]; do
  if ((SECONDS > deadline)); then
    echo "windows: the tests did not finish within 300 s; the console shows:" >&2
    tmux -L "$socket" capture-pane -p >&2 || true
    echo "0 passed, 1 failed"
    exit 1
  fi
  sleep 1
done

if [[ ! -s $build/results.json ]]; then
  echo "windows: the test program wrote no report (exit code $(cat "$done_file")):" >&2
  tmux -L "$socket" capture-pane -p >&2 || true
  echo "0 passed, 1 failed"
  exit 1
fi
python3 - "$build/results.json" "$(cat "$done_file")" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
passed = failed = skipped = 0
for suite in report["testsuites"]:
    for test in suite["testsuite"]:
        name = f'{suite["name"]}.{test["name"]}'
        if test.get("failures"):
            failed += 1
            print(f"[  FAILED  ] {name}")
            for failure in test["failures"]:
                print("    " + failure["failure"].replace("\n", "\n    "))
        elif test.get("result") == "SKIPPED":
            skipped += 1
            print(f"[  SKIPPED ] {name}")
        else:
            passed += 1
            print(f"[       OK ] {name}")
if int(sys.argv[2]) != 0 and not failed:
    print(f"the test program exited with {sys.argv[2]}")
    failed += 1
print(f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
sys.exit(1 if failed or not passed else 0)
PY

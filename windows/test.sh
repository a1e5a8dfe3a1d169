#!/usr/bin/env bash
# Builds the Windows program and its test programs (windows/build.sh --tests) and runs them
# under Wine in a fresh Wine prefix: first every Windows test program, inside tmux so that Wine
# gives them a real console (results come back through GoogleTest's JSON reports), then the
# end-to-end cases, which drive vesk.exe in a tmux console against OpenSSH's sshd (a Linux test
# program, label "wine"). The last line is "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash windows/build.sh --tests
bin=$root/build-windows/bin

WINEPREFIX=$(mktemp -d /tmp/vesk-wine.XXXXXX)
export WINEPREFIX WINEDEBUG=-all
socket=vesk-wine-$$
results=$WINEPREFIX/results
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# The first start of a prefix sets it up, which takes a while.
timeout 300 wineboot -i >/dev/null 2>&1
mkdir -p "$results"
# GoogleTest takes a path without a drive for one relative to the program's folder.
results_dos=$(winepath -w "$results" | tr '\\' /)
# 120×30: the console size the console tests expect to read back.
tmux -L "$socket" new-session -d -x 120 -y 30 \
  "cd '$bin' && for t in \$(cat '$root/build-windows/windows-tests.txt'); do \
     VESK_WINDOWS_CONSOLE=1 VESK_WINDOWS_CONSOLE_SIZE=120x30 wine \$t \
       --gtest_output=json:'$results_dos'/\$t.json; echo \$? > '$results'/\$t.rc; \
   done; touch '$results/done'"
deadline=$((SECONDS + 1200))
until [[ -e $results/done ]]; do
  if ((SECONDS > deadline)); then
    echo "windows: the test programs did not finish within 1200 s; the console shows:" >&2
    tmux -L "$socket" capture-pane -p >&2 || true
    break
  fi
  sleep 1
done

# The end-to-end cases need the Linux build of the test driver.
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON >/dev/null
fi
cmake --build build --target e2e_windows_test -j"$(nproc)"
VESK_WINDOWS_EXE=$root/dist/windows/vesk.exe VESK_WINDOWS_BIN=$bin \
  VESK_WINDOWS_SHORT_KEEPALIVE_EXE=$bin/vesk_short_keepalive.exe \
  ctest --test-dir build -L wine --output-on-failure --output-junit "$results/e2e.xml" || true

python3 - "$results" "$root/build-windows/windows-tests.txt" <<'PY'
import json, os, sys
import xml.etree.ElementTree as ET
results, listing = sys.argv[1], sys.argv[2]
passed = failed = skipped = 0
def count(name, failures, skip):
    global passed, failed, skipped
    if failures:
        failed += 1
        print(f"[  FAILED  ] {name}")
        for text in failures:
            print("    " + text.replace("\n", "\n    "))
    elif skip:
        skipped += 1
        print(f"[  SKIPPED ] {name}")
    else:
        passed += 1
        print(f"[       OK ] {name}")
for program in open(listing).read().split():
    report = os.path.join(results, program + ".json")
    rc_file = os.path.join(results, program + ".rc")
    rc = open(rc_file).read().strip() if os.path.exists(rc_file) else "none"
    if not os.path.exists(report):
        count(program, [f"wrote no report (exit code {rc})"], False)
        continue
    before = failed
    for suite in json.load(open(report))["testsuites"]:
        for test in suite["testsuite"]:
            count(f'{program}: {suite["name"]}.{test["name"]}',
                  [f["failure"] for f in test.get("failures", [])],
                  test.get("result") == "SKIPPED")
    if rc != "0" and failed == before:
        count(program, [f"exited with {rc}"], False)
e2e = os.path.join(results, "e2e.xml")
if not os.path.exists(e2e):
    count("end-to-end under Wine", ["ctest wrote no report"], False)
else:
    for case in ET.parse(e2e).getroot().iter("testcase"):
        failures = [f.get("message", "") + (f.text or "") for f in case.iter("failure")]
        if case.get("status") == "fail" and not failures:
            failures = ["failed"]
        count("e2e: " + case.get("name"), failures, case.get("status") == "notrun")
print(f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
sys.exit(1 if failed or not passed else 0)
PY

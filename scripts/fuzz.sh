#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz/*_fuzz.cpp) with clang, optimised and with sanitizers, runs
# each in turn for a time budget on its corpus and dictionary, and prints runs, exec/s and
# coverage per target. Exits non-zero when a target crashes or a check inside it fails.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]    default 60
# New inputs go to a scratch directory (kept in build-fuzz/found/NAME), never into fuzz/corpus;
# a crashing input is written to build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."

budget=${1:-60}
# Deep enough for nesting thousands of levels deep; larger inputs only slow the search.
max_len=${VESK_FUZZ_MAX_LEN:-65536}
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_CXX_FLAGS=-stdlib=libc++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_FUZZ=ON -DVESK_TESTS=OFF -DVESK_BENCH=OFF >/dev/null

targets=()
for source in fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" >/dev/null

mkdir -p "$build/crashes"
status=0
summary=()
for target in "${targets[@]}"; do
  name=${target%_fuzz}
  found="$build/found/$name"
  mkdir -p "$found"
  args=(-max_total_time="$budget" -max_len="$max_len" -print_final_stats=1
        -artifact_prefix="$build/crashes/$name-")
  [[ -f fuzz/$name.dict ]] && args+=(-dict="fuzz/$name.dict")
  corpora=("$found")
  [[ -d fuzz/corpus/$name ]] && corpora+=("fuzz/corpus/$name")
  log="$build/$name.log"
  echo "== $target: ${budget}s" >&2
  if ! "$build/fuzz/$target" "${args[@]}" "${corpora[@]}" >"$log" 2>&1; then
    status=1
    echo "!! $target failed; the end of its log ($log):" >&2
    tail -n 30 "$log" >&2
  fi
  runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo "?")
  speed=$(grep -Eo 'stat::average_exec_per_sec: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || echo "?")
  cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 || echo "cov: ?")
  summary+=("$(printf '%-20s %12s runs %8s exec/s  %s' "$target" "$runs" "$speed" "$cov")")
done
printf '%s\n' "${summary[@]}"
exit $status

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a fixed time on
# top of the seed corpus (default 60 s each). Any crash fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRIMLOW_FUZZ=ON -DBRIMLOW_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz -j2 --target fuzz_reader fuzz_inspect fuzz_riptex
for target in reader inspect riptex; do
  work="build/fuzz/work_${target}"
  rm -rf "$work" && mkdir -p "$work"
  echo "fuzzing ${target} for ${seconds} s"
  "build/fuzz/tests/fuzz/fuzz_${target}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="build/fuzz/" "$work" "tests/fuzz/corpus_${target}" 2>&1 | tail -n 12
  test "${PIPESTATUS[0]}" -eq 0
done

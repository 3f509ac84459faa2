#!/usr/bin/env bash
# Builds the release preset and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test
cmake --preset release >/dev/null
cmake --build --preset release -j2
ctest --preset release

#!/usr/bin/env bash
# Builds the release programs and packs the bundled example folder into out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Only the programs: the test suite (and what it needs) is scripts/test.sh's.
cmake --preset release -DBRIMLOW_BUILD_TESTS=OFF >/dev/null
cmake --build --preset release -j2 --target brimlow-pack brimlow-unpack brimlow-inspect
./build/release/cmd/brimlow-pack -info -overwrite examples out
ls -l out/*.brimlow_pack

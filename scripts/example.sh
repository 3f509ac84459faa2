#!/usr/bin/env bash
# Builds the release programs and packs the bundled example folder into out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j2
./build/release/cmd/brimlow-pack -info -overwrite examples out
ls -l out/*.brimlow_pack

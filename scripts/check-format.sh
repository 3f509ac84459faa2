#!/usr/bin/env bash
# Fails (and shows the difference) when a C++ file of the project is not laid
# out as .clang-format says. `scripts/check-format.sh --fix` rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
# The generated letter-case table is laid out by its generator.
mapfile -t files < <(git ls-files '*.h' '*.cpp' | grep -v '^internal/base/casefold_table\.cpp$')
if [[ "${1:-}" == "--fix" ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi
status=0
for f in "${files[@]}"; do
  if ! clang-format "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" -; then
    status=1
  fi
done
if [[ $status -ne 0 ]]; then
  echo "The files above are not formatted: run scripts/check-format.sh --fix" >&2
fi
exit $status

#!/usr/bin/env bash
# Installs the Debian packages the project needs, skipping those present.
#   scripts/setup.sh           build tools and libraries
#   scripts/setup.sh --test    also the Godot engine for the interoperability tests
#   scripts/setup.sh --bench   also GNU time and tar for the benchmark
#   scripts/setup.sh --ci      --test plus clang (fuzzing), MinGW-w64 and Wine
set -euo pipefail

packages=(cmake make g++ nlohmann-json3-dev googletest libgtest-dev python3)
case "${1:-}" in
  --test) packages+=(godot3-server) ;;
  --bench) packages+=(time tar) ;;
  --ci) packages+=(godot3-server clang libclang-rt-14-dev g++-mingw-w64-x86-64-posix wine wine64) ;;
  "") ;;
  *) echo "usage: $0 [--test|--bench|--ci]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "installing: ${missing[*]}"
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

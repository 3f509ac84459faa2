#!/usr/bin/env bash
# Installs the Debian packages the project needs, skipping those present.
#   scripts/setup.sh           what building the programs needs
#   scripts/setup.sh --test    also GoogleTest/GoogleMock, Python and the Godot
#                              engine for the interoperability tests
#   scripts/setup.sh --bench   also Python, GNU time and tar for the benchmark
#   scripts/setup.sh --deb     also dpkg-dev (dpkg-shlibdeps) and file, with
#                              which cpack -G DEB computes the Debian package's
#                              Depends line
#   scripts/setup.sh --ci      --test and --deb plus clang (fuzzing), clang-format
#                              (the layout check), MinGW-w64,
#                              Wine and man-db (the manual pages' warning check)
set -euo pipefail

packages=(cmake make g++ nlohmann-json3-dev)
# googletest carries the sources the Windows cross build compiles; the -dev
# packages carry the native headers and libraries (gmock's headers come only
# with libgmock-dev, which --no-install-recommends does not pull in).
# cjpeg/jpegtran and cwebp/img2webp make the corpus of the engine's load test;
# chromium, its driver and selenium show the page of -html in a browser.
tests=(googletest libgtest-dev libgmock-dev python3 godot3-server strace libjpeg-turbo-progs webp
       chromium chromium-driver python3-selenium)
case "${1:-}" in
  --test) packages+=("${tests[@]}") ;;
  --bench) packages+=(python3 time tar) ;;
  --deb) packages+=(dpkg-dev file) ;;
  --ci) packages+=("${tests[@]}" dpkg-dev file man-db clang clang-format libclang-rt-14-dev g++-mingw-w64-x86-64-posix wine wine64) ;;
  "") ;;
  *) echo "usage: $0 [--test|--bench|--deb|--ci]" >&2; exit 2 ;;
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

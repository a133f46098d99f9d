#!/usr/bin/env bash
# Configures and builds one flavour of the project.
#   scripts/build.sh [normal|asan|tsan|fuzz|windows]   (default normal)
# Build folders: build/, build-asan/, build-tsan/, build-fuzz/, build-windows/ (64-bit Windows
# programs cross-built with mingw-w64, and their zip: build-windows/Tamblor-<version>-win64.zip).
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-normal}
jobs=${TAMBLOR_JOBS:-$(nproc)}  # how many compile jobs: every core unless TAMBLOR_JOBS says
case "$flavour" in
  normal) dir=build; opts=() ;;
  asan) dir=build-asan; opts=(-DTAMBLOR_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug) ;;
  tsan) dir=build-tsan; opts=(-DTAMBLOR_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug -DTAMBLOR_BENCH=OFF) ;;
  # Optimised as the normal build, without its debugging information (which halves the build's time).
  windows) dir=build-windows; opts=(-DCMAKE_TOOLCHAIN_FILE=cmake/windows-x86_64.cmake -DTAMBLOR_UI=OFF -DTAMBLOR_BENCH=OFF
             -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG") ;;
  fuzz) dir=build-fuzz; opts=(-DTAMBLOR_FUZZ=ON -DTAMBLOR_UI=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: scripts/build.sh [normal|asan|tsan|fuzz|windows]" >&2; exit 2 ;;
esac
if [ "${CI:-}" = true ] || [ "${TAMBLOR_WERROR:-}" = 1 ]; then opts+=(-DTAMBLOR_WERROR=ON); fi

# The Windows build's libraries that Debian has only for Linux, cross-built from its sources.
if [ "$flavour" = windows ]; then TAMBLOR_JOBS=$jobs bash scripts/windows_deps.sh; fi

cmake -S . -B "$dir" -G Ninja "${opts[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
if [ "$flavour" = windows ]; then (cd "$dir" && cpack -G ZIP >/dev/null && ls "$PWD"/Tamblor-*-win64.zip); fi

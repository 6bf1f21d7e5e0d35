#!/usr/bin/env bash
# Cross-builds the Windows sensor: BUILD_DIR/bin/Vantrel.exe and snap7.dll,
# with MinGW-w64 from Debian's packages, and installs Wine to run them.
#   scripts/build-windows.sh [BUILD_DIR [BUILD_TYPE]]
# The Windows test programs of tests/windows (the Win32 platform tests, the
# trace holder and the command-line launcher) are built with it; the other
# tests and the simulated PLC are POSIX programs that scripts/build.sh builds.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build-win}
build_type=${2:-Release}

scripts/install-deps.sh --windows

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DVANTREL_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "${VANTREL_BUILD_JOBS:-2}"

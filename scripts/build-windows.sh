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

scripts/install-deps.sh

# The same style as install-deps.sh: only what is missing, from Debian.
missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-x86-64-posix)
[ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
command -v wine >/dev/null 2>&1 || missing+=(wine)
if [ ${#missing[@]} -gt 0 ]; then
  echo "build-windows: installing ${missing[*]}"
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      as_root=(sudo)
    else
      echo "build-windows: need root (or sudo) to install: ${missing[*]}" >&2
      exit 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DVANTREL_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "${VANTREL_BUILD_JOBS:-2}"

#!/usr/bin/env bash
# Builds the sensor, the simulated PLC and the tests.
#   scripts/build.sh [BUILD_DIR [BUILD_TYPE]]
# build/ is a Release build; a Debug build (e.g. build-asan/) runs under the
# address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
build_type=${2:-Release}

scripts/install-deps.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
cmake --build "$build_dir"

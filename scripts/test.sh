#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice: as built for use,
# and under AddressSanitizer and UndefinedBehaviorSanitizer; then fuzzes each
# fuzz target briefly (VANTREL_FUZZ_SECONDS, default 30).
set -euo pipefail
cd "$(dirname "$0")/.."

# The simulated PLC listens on port 102, which needs root. Elsewhere a
# private user and network namespace gives the same.
if [ "$(id -u)" -ne 0 ] && [ -z "${VANTREL_IN_NAMESPACE:-}" ]; then
  scripts/install-deps.sh
  exec unshare -rn env VANTREL_IN_NAMESPACE=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

scripts/build.sh build Release
scripts/build.sh build-asan Debug

jobs=$(nproc 2>/dev/null || echo 2)
status=0
for dir in build build-asan; do
  echo "== tests in $dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=1
done

# A brief fuzzing run of every target, after its committed cases.
echo "== fuzzing"
scripts/fuzz.sh "${VANTREL_FUZZ_SECONDS:-30}" || status=1
exit $status

#!/usr/bin/env bash
# Builds everything and runs the whole test suite twice: as built for use,
# and under AddressSanitizer and UndefinedBehaviorSanitizer; then fuzzes each
# fuzz target briefly (VANTREL_FUZZ_SECONDS, default 30), runs the Windows
# program's tests under Wine, and builds and checks the release packages.
# The Debian package check installs the package, Icinga 2 and Nagios on this
# machine and runs the package's definitions in them: it runs in continuous
# integration (CI=true) or when asked for with VANTREL_SYSTEM_CHECKS=1, as
# root outside any namespace; never unasked on a workstation.
set -euo pipefail
cd "$(dirname "$0")/.."

system_checks=
if [ "${CI:-}" = true ] || [ "${VANTREL_SYSTEM_CHECKS:-}" = 1 ]; then
  system_checks=1
fi

# The simulated PLC listens on port 102, which needs root. Elsewhere a
# private user and network namespace gives the same.
if [ "$(id -u)" -ne 0 ] && [ -z "${VANTREL_IN_NAMESPACE:-}" ]; then
  scripts/install-deps.sh
  # The namespace has no network: Wine, MinGW and the Snap7 sources first.
  scripts/build-windows.sh build-win Release
  exec unshare -rn env VANTREL_IN_NAMESPACE=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

scripts/build.sh build Release
scripts/build.sh build-asan Debug

# Most tests wait on a PLC's timeouts and pauses, not on the processor: twice
# as many at once as there are cores keep the cores busy and halve the time.
jobs=$((2 * $(nproc 2>/dev/null || echo 2)))
status=0
for dir in build build-asan; do
  echo "== tests in $dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=1
done

# A brief fuzzing run of every target, after its committed cases.
echo "== fuzzing"
scripts/fuzz.sh "${VANTREL_FUZZ_SECONDS:-30}" || status=1

echo "== the Windows program under Wine"
scripts/test-windows.sh build-win || status=1

echo "== release packages"
if scripts/package.sh build build-win; then
  tests/package/check_packages.sh dist || status=1
  if [ -z "$system_checks" ]; then
    echo "test: the Debian package is built, not installed (CI=true or VANTREL_SYSTEM_CHECKS=1 install and check it)"
  elif [ -n "${VANTREL_IN_NAMESPACE:-}" ] || [ "$(id -u)" -ne 0 ]; then
    # Installing a package needs the machine's own root, not a namespace's.
    echo "test: the Debian package and host checks need root outside a namespace" >&2
    status=1
  else
    tests/package/check_deb.sh dist || status=1
  fi
else
  status=1
fi
exit $status

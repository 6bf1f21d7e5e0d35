#!/usr/bin/env bash
# The Windows sensor under Wine: cross-builds it, then runs the end-to-end
# tables of the Linux Release build against Vantrel.exe instead of vantrel,
# the Windows-only rows, the firewall rows (which start a Wine server of
# their own in the network namespace they make), the hostile PLC's fixed
# seeds, and the Win32 platform tests.
#   scripts/test-windows.sh [WIN_BUILD_DIR]
# The simulated PLC listens on port 102 and the sensor reaches it through
# Wine's server, so both must share a network namespace: as root that is
# the machine's; otherwise this script enters a private user and network
# namespace (`unshare -rn`) as scripts/test.sh does, and starts Wine in it.
set -euo pipefail
cd "$(dirname "$0")/.."

win_build=${1:-build-win}
linux_build=build

if [ "$(id -u)" -ne 0 ] && [ -z "${VANTREL_IN_NAMESPACE:-}" ]; then
  # Installing and fetching need the network, which the namespace does not have.
  scripts/build-windows.sh "$win_build" Release
  scripts/build.sh "$linux_build" Release
  # shellcheck disable=SC2016 # the inner shell expands them
  exec unshare -rn env VANTREL_IN_NAMESPACE=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

started=$(date +%s)
elapsed() { echo "$(($(date +%s) - started)) s"; }

scripts/build-windows.sh "$win_build" Release
scripts/build.sh "$linux_build" Release
echo "test-windows: builds done after $(elapsed)"

. scripts/wine-env.sh
trap wine_env_stop EXIT
wine_env_start "$win_build" || {
  echo "test-windows: cannot start Wine with the prefix in $win_build" >&2
  exit 1
}
# Left behind by a test that was killed, these would change other rows.
rm -f "$WINEPREFIX/drive_c/Prtg_Path.Txt" "$WINEPREFIX/dosdevices/d:"
echo "test-windows: Wine ready after $(elapsed)"

status=0
# Built only where GoogleTest's sources are (Debian's libgtest-dev).
if [ -f "$win_build/bin/platform_win32_tests.exe" ]; then
  echo "== Windows platform tests"
  wine "$win_build/bin/platform_win32_tests.exe" --gtest_brief=1 </dev/null || status=1
  # Profiles and path files saved on a Polish or a Russian Windows.
  for setting in pl_PL.UTF-8:1250 ru_RU.UTF-8:1251; do
    LC_ALL=${setting%:*} VANTREL_EXPECTED_ACP=${setting#*:} \
      wine "$win_build/bin/platform_win32_tests.exe" --gtest_brief=1 \
      --gtest_filter='AnsiCharacter.*:AnsiTextOfUtf8.*' </dev/null || status=1
  done
else
  echo "test-windows: no platform_win32_tests.exe in $win_build/bin, not run"
fi

echo "== end-to-end tests against the Windows sensor"
VANTREL_SENSOR="wine $(cd "$win_build" && pwd)/bin/Vantrel.exe"
export VANTREL_SENSOR
ctest --test-dir "$linux_build" --output-on-failure -j 2 \
  -R '^Table/(SensorRun|FaultTable|WindowsCommandLine|WindowsCodePage|HostParameter|CheckCommand|CheckNamesTypo|DiscoverCommand|HostileSetup|ValueLines|ValueFaults|CpuState|CpuMode|CheckNamesLineRemark|Judged|ConnectionType|ConnectionCheck|ConnectionDiscovery)\.|^(Windows[A-Za-z]*|Console|SetupCommands|Firewall|HostilePlc|PlcAddress|ValueTrace|ValueForms|ValueReads|ValueTypes|Timers|TimerTrace|ConnectionTypeTrace|CpuStateCheck)\.' || status=1

echo "test-windows: done after $(elapsed)"
exit $status

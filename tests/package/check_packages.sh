#!/usr/bin/env bash
# Checks the release archives scripts/package.sh made, as a user gets them:
# what each holds (of the Debian package only the PRTG lookup; check_deb.sh
# installs it), that the zipped Vantrel.exe imports no MinGW runtime DLL
# and runs under Wine with nothing but snap7.dll beside it, and that the
# Linux programs run from their unpacked folder. The counters come from the
# packaged plcsim serving the packaged example values.
#   tests/package/check_packages.sh [DIST_DIR [WINE_DIR [PLC_ADDRESS]]]
# DIST_DIR defaults to dist; the Wine prefix is made once in WINE_DIR
# (default build-win/package-check) and kept there. Needs root for port 102,
# and Wine, which scripts/build-windows.sh installs.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1

if [ "$(id -u)" -ne 0 ]; then
  echo "check_packages: run as root: the simulated PLC listens on port 102" >&2
  exit 1
fi
# A machine with the Debian package installed has /etc/vantrel, the Linux
# program's fixed sensor directory; the answers here must not depend on it.
# In a private mount namespace an empty folder takes its place.
if [ -z "${VANTREL_PACKAGES_PRIVATE:-}" ]; then
  exec unshare -m --propagation private env VANTREL_PACKAGES_PRIVATE=1 "$0" "$@"
fi
if [ -e /etc/vantrel ]; then
  mount -t tmpfs -o mode=755 vantrel-check /etc/vantrel ||
    { echo "check_packages: cannot hide /etc/vantrel" >&2; exit 1; }
fi
for tool in wine wineserver; do
  command -v "$tool" >/dev/null 2>&1 || { echo "check_packages: no $tool (run scripts/build-windows.sh)" >&2; exit 1; }
done
objdump=$(command -v x86_64-w64-mingw32-objdump || command -v objdump) ||
  { echo "check_packages: no objdump" >&2; exit 1; }
/usr/bin/python3 -c 'import pefile' 2>/dev/null ||
  { echo "check_packages: no python3-pefile (run scripts/build-windows.sh)" >&2; exit 1; }

dist=$(cd "${1:-dist}" && pwd) || exit 1
wine_dir=${2:-build-win/package-check}
address=${3:-127.0.0.235}
version=$(sed -n 's/^project(Vantrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "check_packages: no version in CMakeLists.txt" >&2; exit 1; }
zip="$dist/Vantrel-$version-win64.zip"
tgz_name="Vantrel-$version-linux-x86_64"
tgz="$dist/$tgz_name.tar.gz"
deb="$dist/vantrel_${version}-1_$(dpkg --print-architecture).deb"

# shellcheck source=tests/package/checks.sh
. tests/package/checks.sh

crlf() { printf '%s\r\n' "$@"; }
# A run's exit status (0 unless given) and standard output; what differs
# goes to the log.
run_matches() {
  local status_file=$1 out=$2 expected=$3 expected_status=${4:-0}
  if [ "$(cat "$status_file")" != "$expected_status" ]; then
    echo "  exit status $(cat "$status_file"), not $expected_status; standard error:" >&2
    sed 's/^/    /' "${out%.out}.err" >&2
    return 1
  fi
  if ! cmp -s "$expected" "$out"; then
    echo "  standard output differs (< expected, > got):" >&2
    diff <(cat -A "$expected") <(cat -A "$out") | sed 's/^/    /' >&2
    return 1
  fi
}

work=$(mktemp -d)
plc_pid=
wine_started=
cleanup() {
  if [ -n "$plc_pid" ]; then kill "$plc_pid" 2>/dev/null && wait "$plc_pid" 2>/dev/null; fi
  [ -n "$wine_started" ] && wine_env_stop
  rm -rf "$work"
}
trap cleanup EXIT

for archive in "$zip" "$tgz" "$deb"; do
  [ -f "$archive" ] || { echo "check_packages: no $archive (run scripts/package.sh)" >&2; exit 1; }
done

# File entries only, sorted; directory entries differ between archivers.
listing() { cmake -E tar tf "$1" | grep -v '/$' | LC_ALL=C sort; }
windows_files="INSTALL.md INSTALL.txt Line1.Prf Vantrel.exe Vantrel.ini snap7-LICENSE-lgpl-3.0.txt snap7-MODIFICATIONS.txt snap7.dll vantrel.cpustate.ovl"
linux_files="INSTALL.md Line1.Prf Vantrel.ini libsnap7.so plc-counters.txt plcsim snap7-LICENSE-lgpl-3.0.txt snap7-MODIFICATIONS.txt vantrel vantrel.cpustate.ovl"
expected_listing() {
  local prefix=$1 file
  shift
  for file in "$@"; do echo "$prefix$file"; done | LC_ALL=C sort
}
# shellcheck disable=SC2086  # the lists split into words on purpose
check "zip: its files at the top level, for extracting straight into EXEXML" \
  diff <(listing "$zip") <(expected_listing "" $windows_files)
# shellcheck disable=SC2086
check "tar.gz: its files in one folder named like the archive" \
  diff <(listing "$tgz") <(expected_listing "$tgz_name/" $linux_files)

win="$work/EXEXML"
mkdir "$win"
(cd "$win" && cmake -E tar xf "$zip") || { echo "check_packages: cannot unpack $zip" >&2; exit 1; }
(cd "$work" && cmake -E tar xf "$tgz") || { echo "check_packages: cannot unpack $tgz" >&2; exit 1; }
linux="$work/$tgz_name"

shipped_as_in_tree() {
  local dir=$1
  cmp -s "$dir/INSTALL.md" docs/INSTALL.md &&
    cmp -s "$dir/Vantrel.ini" examples/sensor/Vantrel.ini &&
    cmp -s "$dir/Line1.Prf" examples/sensor/Line1.Prf &&
    grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$dir/snap7-LICENSE-lgpl-3.0.txt" &&
    cmp -s "$dir/snap7-MODIFICATIONS.txt" packaging/snap7-MODIFICATIONS.txt &&
    cmp -s "$dir/vantrel.cpustate.ovl" packaging/prtg/vantrel.cpustate.ovl
}
check "zip: guide, Vantrel.ini, profile, Snap7 licence and its modifications, PRTG lookup as in the tree" \
  shipped_as_in_tree "$win"
check "tar.gz: the same files" shipped_as_in_tree "$linux"
check "tar.gz: the example counter values" cmp -s "$linux/plc-counters.txt" examples/plc-counters.txt

# PRTG loads a lookup file only when it is well-formed XML, and finds it by
# the id the Xml form's CPU state channel names; the values are the states
# Snap7 reports, RUN the one wanted.
prtg_cpu_state_lookup() {
  /usr/bin/python3 - "$1" <<'PYTHON'
import sys
import xml.etree.ElementTree as ElementTree

path = sys.argv[1]
try:
    root = ElementTree.parse(path).getroot()
except (OSError, ElementTree.ParseError) as error:
    sys.exit(f"  {path}: {error}")
found = []
if root.tag != "ValueLookup":
    found.append(f"root element {root.tag}, not ValueLookup")
for name, wanted in (("id", "vantrel.cpustate"), ("desiredValue", "8")):
    if root.get(name) != wanted:
        found.append(f"{name}={root.get(name)!r}, not {wanted!r}")
entries = root.findall("Lookups/SingleInt")
states = {entry.get("value"): (entry.get("state"), (entry.text or "").strip()) for entry in entries}
expected = {"8": ("Ok", "RUN"), "4": ("Error", "STOP"), "5": ("Warning", "STARTUP"),
            "10": ("Error", "HOLD"), "11": ("Warning", "LINK-UP"), "12": ("Warning", "UPDATE"),
            "13": ("Error", "DEFECT"), "14": ("Warning", "SELFTEST"), "15": ("Error", "NO POWER"),
            "0": ("Warning", "unknown")}
if len(entries) != len(expected) or states != expected:
    found.append(f"lookups {states}, not {expected}")
for line in found:
    print(f"  {path}: {line}", file=sys.stderr)
sys.exit(1 if found else 0)
PYTHON
}
check "zip: vantrel.cpustate.ovl, well-formed, id vantrel.cpustate: 8 RUN Ok, 4 STOP Error, 5 STARTUP Warning, 10 HOLD Error, ..., 0 unknown Warning" \
  prtg_cpu_state_lookup "$win/vantrel.cpustate.ovl"
check "tar.gz: the same vantrel.cpustate.ovl" prtg_cpu_state_lookup "$linux/vantrel.cpustate.ovl"
deb_lookup=usr/share/doc/vantrel/examples/vantrel.cpustate.ovl
deb_ships_lookup() {
  dpkg-deb -x "$deb" "$work/deb" || return 1
  [ -f "$work/deb/$deb_lookup" ] || { echo "  no /$deb_lookup in $(basename "$deb")" >&2; return 1; }
  cmp -s "$work/deb/$deb_lookup" packaging/prtg/vantrel.cpustate.ovl ||
    { echo "  /$deb_lookup differs from packaging/prtg/vantrel.cpustate.ovl" >&2; return 1; }
  prtg_cpu_state_lookup "$work/deb/$deb_lookup"
}
check "deb: /$deb_lookup as in the tree, the same lookup" deb_ships_lookup

# The guide for Notepad: INSTALL.md's words, in lines of at most 120
# characters (Notepad without word wrap), every line ended by one CR LF.
notepad_copy_of_guide() {
  local text=$1
  [ -s "$text" ] || { echo "  $text is missing or empty" >&2; return 1; }
  # Older Notepad reads a file without the mark in the ANSI code page.
  [ "$(head -c 3 "$text" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
    { echo "  $text does not begin with UTF-8's byte-order mark" >&2; return 1; }
  if LC_ALL=C grep -n -m 3 -v $'\r$' "$text" >&2; then
    echo "  these lines of $text end without CR LF" >&2
    return 1
  fi
  if LC_ALL=C grep -n -m 3 $'\r\r$' "$text" >&2; then
    echo "  these lines of $text end CR CR LF" >&2
    return 1
  fi
  [ "$(tail -c 1 "$text" | od -An -tx1 | tr -d ' ')" = 0a ] ||
    { echo "  the last line of $text has no line end" >&2; return 1; }
  # Characters, not bytes: the guide has letters outside ASCII.
  if tail -c +4 "$text" | tr -d '\r' | LC_ALL=C.UTF-8 grep -n -m 3 -E '^.{121}' >&2; then
    echo "  these lines of $text are longer than 120 characters" >&2
    return 1
  fi
  # Only blanks and line ends may differ: a table row laid out a cell per line.
  words() { tr -s '[:space:]' '\n'; }
  if ! diff <(tail -c +4 "$text" | words) <(words <docs/INSTALL.md) >"$work/guide-words.diff"; then
    echo "  $text differs from docs/INSTALL.md in these words (< INSTALL.txt, > INSTALL.md):" >&2
    head -n 20 "$work/guide-words.diff" >&2
    return 1
  fi
}
check "zip: INSTALL.txt has docs/INSTALL.md's words, UTF-8's mark, CR LF, at most 120 columns" \
  notepad_copy_of_guide "$win/INSTALL.txt"

# What Explorer's properties and inventory tools show of the zipped program,
# and the manifest Windows reads when it starts it.
/usr/bin/python3 tests/package/pe_resources.py "$win/Vantrel.exe" >"$work/resources.txt"
IFS=. read -r major minor patch tweak <<<"$version"
four_part_version="$major.${minor:-0}.${patch:-0}.${tweak:-0}"
has_resource_lines() {
  local line missing=0
  for line in "$@"; do
    grep -Fxq "$line" "$work/resources.txt" || { echo "  no '$line' among Vantrel.exe's resources" >&2; missing=1; }
  done
  return "$missing"
}
check "Vantrel.exe's version block: product, description, version $four_part_version" \
  has_resource_lines "fixed FileVersion $four_part_version" "fixed ProductVersion $four_part_version" \
  "string ProductName Vantrel" "string CompanyName Vantrel" "string FileDescription Vantrel S7 counter sensor" \
  "string FileVersion $four_part_version" "string ProductVersion $four_part_version" \
  "string OriginalFilename Vantrel.exe" "string InternalName Vantrel"
check "Vantrel.exe's version block: the copyright of packaging/debian/copyright" \
  has_resource_lines "string LegalCopyright Copyright (C) $(sed -n 's/^Copyright: \([0-9-]*\) Vantrel team.*/\1/p' \
    packaging/debian/copyright | head -n 1) Vantrel team"
# One manifest only (a toolchain's default one beside ours would be a second),
# asking for no elevation and naming Windows 8 to 11, and nothing else that
# would change how the console program runs.
expected_manifest() {
  local asm=urn:schemas-microsoft-com:asm compatibility=urn:schemas-microsoft-com:compatibility.v1 id
  echo "manifest 1 1033"
  echo "{$asm.v1}assembly manifestVersion=1.0"
  echo "{$asm.v3}trustInfo"
  echo "{$asm.v3}security"
  echo "{$asm.v3}requestedPrivileges"
  echo "{$asm.v3}requestedExecutionLevel level=asInvoker uiAccess=false"
  echo "{$compatibility}compatibility"
  echo "{$compatibility}application"
  # Windows 8, 8.1, 10 and 11.
  for id in 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 1f676c76-80e1-4239-95bb-83d0f6d0da78 \
    8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    echo "{$compatibility}supportedOS Id={$id}"
  done
}
check "Vantrel.exe's one manifest: asInvoker, supported Windows 8 to 11, nothing else" \
  diff <(sed -n '/^manifest /,$p' "$work/resources.txt") <(expected_manifest)

# Only DLLs every Windows has, and the program's own snap7.dll: a MinGW
# runtime DLL (libgcc_s_seh-1, libstdc++-6, libwinpthread-1) would be
# missing on a PRTG server.
imports() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | LC_ALL=C sort -u; }
only_system_imports() {
  local file=$1 allowed=$2 dll list
  list=$(imports "$file")
  [ -n "$list" ] || { echo "  no imports read from $file" >&2; return 1; }
  for dll in $list; do
    case " $allowed " in
      *" $dll "*) ;;
      *)
        echo "  $(basename "$file") imports $dll" >&2
        return 1
        ;;
    esac
  done
}
system_dlls="kernel32.dll msvcrt.dll user32.dll advapi32.dll ws2_32.dll winmm.dll"
check "Vantrel.exe imports system DLLs and snap7.dll only" \
  only_system_imports "$win/Vantrel.exe" "$system_dlls snap7.dll"
check "Vantrel.exe takes Snap7 from snap7.dll" grep -qx snap7.dll <(imports "$win/Vantrel.exe")
check "snap7.dll imports system DLLs only" only_system_imports "$win/snap7.dll" "$system_dlls"

# The Linux programs find libsnap7.so beside them, wherever the folder is.
# Output is taken whole: grep -q ending a pipe early would fail it under pipefail.
finds_own_snap7() {
  local dynamic libraries
  dynamic=$(readelf -d "$1") && libraries=$(ldd "$1") || return 1
  # shellcheck disable=SC2016  # a literal $ORIGIN
  grep -q 'R.*PATH.*\[\$ORIGIN\]' <<<"$dynamic" &&
    grep -q "libsnap7.so => $linux/libsnap7.so " <<<"$libraries" &&
    ! grep -q 'not found' <<<"$libraries"
}
# Nothing a plain Debian or Ubuntu system lacks: no sanitizer runtime.
needs_only_base_libraries() {
  local needed library
  needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p') || return 1
  for library in $needed; do
    case $library in
      libsnap7.so | libstdc++.so.6 | libm.so.6 | libgcc_s.so.1 | libc.so.6) ;;
      *)
        echo "  $(basename "$1") needs $library" >&2
        return 1
        ;;
    esac
  done
}
linux_programs_need_only_base_libraries() {
  local file
  for file in vantrel plcsim libsnap7.so; do
    needs_only_base_libraries "$linux/$file" || return 1
  done
}
check "vantrel, plcsim, libsnap7.so: only the C and C++ runtimes besides Snap7" \
  linux_programs_need_only_base_libraries
check "vantrel: RPATH \$ORIGIN, libsnap7.so from its folder" finds_own_snap7 "$linux/vantrel"
check "plcsim: RPATH \$ORIGIN, libsnap7.so from its folder" finds_own_snap7 "$linux/plcsim"

# Started from elsewhere, the program still loads, and says what is missing.
no_sensor_directory() {
  (cd "$work" && "$linux/vantrel" Line1.Prf Strt=10,No=8 >"$work/elsewhere.out" 2>"$work/elsewhere.err")
  echo $? >"$work/elsewhere.status"
  printf '<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>Error 1002: File "C:\\Prtg_Path.Txt" not found</Text>\r\n\r\n</Prtg>\r\n' \
    >"$work/elsewhere.expected"
  run_matches "$work/elsewhere.status" "$work/elsewhere.out" "$work/elsewhere.expected"
}
check "vantrel run outside a sensor directory: Error 1002" no_sensor_directory

# Under a name starting with check_, as the install guide says to link it,
# the program is a Monitoring Plugins check from its first step.
ln -s vantrel "$linux/check_s7_counters"
plugin_without_sensor_directory() {
  (cd "$work" && "$linux/check_s7_counters" Line1.Prf Strt=10,No=8 >"$work/plugin-elsewhere.out" \
    2>"$work/plugin-elsewhere.err")
  echo $? >"$work/plugin-elsewhere.status"
  printf 'S7 COUNTERS UNKNOWN - Error 1002: no Vantrel.ini in %s or /etc/vantrel\n' "$work" \
    >"$work/plugin-elsewhere.expected"
  run_matches "$work/plugin-elsewhere.status" "$work/plugin-elsewhere.out" "$work/plugin-elsewhere.expected" 3
}
check "check_s7_counters linked to vantrel, outside a sensor directory: UNKNOWN, exit 3" \
  plugin_without_sensor_directory

(cd "$linux" && exec ./plcsim --address "$address" --values plc-counters.txt) >"$work/plcsim.log" 2>&1 &
plc_pid=$!
for _ in $(seq 50); do
  grep -q listening "$work/plcsim.log" && break
  sleep 0.1
done
check "packaged plcsim serves the example values" grep -q "listening on $address:102" "$work/plcsim.log"

# Both unpacked folders become sensor directories reading that PLC.
for dir in "$win" "$linux"; do
  sed -i "s/^\(IP-Addr\.\.\.\.: \)[0-9.]*/\1$address/" "$dir/Line1.Prf"
done

expected_counters() {
  channel() {
    crlf "" "<Result><Channel>$1</Channel>"
    [ -n "$2" ] && crlf "<Unit>Custom</Unit>" "<CustomUnit>$2</CustomUnit>"
    crlf "<Value>$3</Value></Result>"
  }
  crlf "" "<Prtg>"
  channel "Z10: Good parts" pcs 482
  channel "Z11: Scrap parts" pcs 17
  channel "Z12: Press strokes" "" 4660
  channel "Z13: Tool changes" "" 7
  channel "Z14: Shift A" pcs 251
  channel "Z15: Shift B" pcs 231
  channel "Z16: Downtime" min 95
  channel "Z17: Alarms" "" 3
  crlf "" "<Text>(SPS) Press line 1, piece counters: Counter-Values,Strt=10,No=8</Text>" "" "</Prtg>" ""
}
expected_counters >"$work/expected.out"

(cd "$linux" && ./vantrel Line1.Prf Strt=10,No=8 >"$work/linux.out" 2>"$work/linux.err"; echo $? >"$work/linux.status")
check "vantrel in its unpacked folder reads the counters" \
  run_matches "$work/linux.status" "$work/linux.out" "$work/expected.out"

# The folder's Vantrel.ini says Xml; the name alone chooses the Plugin form.
{
  printf '%s' "S7 COUNTERS OK - (SPS) Press line 1, piece counters: Counter-Values,Strt=10,No=8 |"
  printf " '%s'=%s;;;;" "Z10 Good parts" 482 "Z11 Scrap parts" 17 "Z12 Press strokes" 4660 "Z13 Tool changes" 7 \
    "Z14 Shift A" 251 "Z15 Shift B" 231 "Z16 Downtime" 95 "Z17 Alarms" 3
  printf '\n'
  printf '%s\n' "Z10: Good parts = 482 pcs" "Z11: Scrap parts = 17 pcs" "Z12: Press strokes = 4660" \
    "Z13: Tool changes = 7" "Z14: Shift A = 251 pcs" "Z15: Shift B = 231 pcs" "Z16: Downtime = 95 min" "Z17: Alarms = 3"
} >"$work/plugin.expected"
(cd "$linux" && ./check_s7_counters Line1.Prf Strt=10,No=8 >"$work/linux-plugin.out" 2>"$work/linux-plugin.err"
  echo $? >"$work/linux-plugin.status")
check "check_s7_counters in the unpacked folder: the Plugin form, whatever Vantrel.ini says" \
  run_matches "$work/linux-plugin.status" "$work/linux-plugin.out" "$work/plugin.expected"

# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh
mkdir -p "$wine_dir"
if wine_env_start "$wine_dir"; then
  wine_started=1
  (cd "$win" && wine ./Vantrel.exe Line1.Prf Strt=10,No=8 >"$work/win.out" 2>"$work/win.err"; echo $? >"$work/win.status")
  check "zipped Vantrel.exe under Wine reads the counters, byte for byte" \
    run_matches "$work/win.status" "$work/win.out" "$work/expected.out"

  # NSClient++ runs Nagios plugins on Windows: a copy under a check_ name.
  cp "$win/Vantrel.exe" "$win/check_s7_counters.exe"
  (cd "$win" && wine ./check_s7_counters.exe Line1.Prf Strt=10,No=8 >"$work/win-plugin.out" 2>"$work/win-plugin.err"
    echo $? >"$work/win-plugin.status")
  check "check_s7_counters.exe, a copy of Vantrel.exe, under Wine: the Plugin form" \
    run_matches "$work/win-plugin.status" "$work/win-plugin.out" "$work/plugin.expected"

  (cd "$win" && wine ./Vantrel.exe --version >"$work/version.out" 2>&1; echo $? >"$work/version.status")
  own_version() {
    if [ "$(cat "$work/version.status")" = 0 ] && head -n 1 "$work/version.out" | grep "^Vantrel $version " >/dev/null; then
      return 0
    fi
    echo "  status $(cat "$work/version.status"): $(head -c 200 "$work/version.out")" >&2
    return 1
  }
  check "Vantrel.exe --version names the archive's version $version" own_version
else
  check "Wine prefix in $wine_dir starts" false
fi

echo "packages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

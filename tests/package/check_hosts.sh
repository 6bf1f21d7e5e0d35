#!/usr/bin/env bash
# The Nagios and Icinga 2 definitions the vantrel package ships in
# /usr/share/doc/vantrel/examples, as an administrator copies them, in the
# hosts from Debian's packages: nagios4 -v and icinga2 daemon -C accept them
# as they stand, Nagios's command line runs the check, and an Icinga 2 daemon
# running them against the packaged vantrel-plcsim records OK with one
# performance item per counter, WARNING and CRITICAL for counters out of the
# limits a profile sets, OK for a profile of value lines without a window
# and without an address of its own, CRITICAL with the PLC stopped, and
# UNKNOWN without the profile and without /etc/vantrel/Vantrel.ini. The
# README and the manual page show the same definitions, letter for letter.
#   tests/package/check_hosts.sh
# check_deb.sh runs it while the vantrel package is installed; the hosts
# come from scripts/install-deps.sh --hosts. It works in private mount and
# network namespaces: what it changes in /etc, /run and the hosts' state
# folders stays there, no daemon of the machine is touched, and the checks
# reach loopback only.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1

if [ "$(id -u)" -ne 0 ]; then
  echo "check_hosts: run as root: the hosts drop to their own account, the simulated PLC needs port 102" >&2
  exit 1
fi
if [ -z "${VANTREL_HOSTS_PRIVATE:-}" ]; then
  exec unshare -mn --propagation private env VANTREL_HOSTS_PRIVATE=1 "$0" "$@"
fi
ip link set lo up || exit 1
for tool in nagios4 icinga2 /usr/lib/nagios/plugins/check_s7_counters vantrel-plcsim; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "check_hosts: no $tool (scripts/install-deps.sh --hosts, and the vantrel package)" >&2
    exit 1
  }
done

# shellcheck source=tests/package/checks.sh
. tests/package/checks.sh

work=$(mktemp -d)
# The hosts' own account reads the configuration and writes its results here.
chmod 755 "$work"
plc_pid=
daemon_pid=
stop_plc() {
  if [ -n "$plc_pid" ]; then
    kill "$plc_pid" 2>/dev/null && wait "$plc_pid" 2>/dev/null
    plc_pid=
  fi
}
stop_daemon() {
  if [ -n "$daemon_pid" ]; then
    kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
    daemon_pid=
  fi
}
cleanup() {
  stop_daemon
  stop_plc
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

examples=/usr/share/doc/vantrel/examples
nagios_cfg=$examples/vantrel-nagios.cfg
icinga_conf=$examples/vantrel-icinga2.conf
for file in "$nagios_cfg" "$icinga_conf"; do
  [ -f "$file" ] || { echo "check_hosts: no $file (the vantrel package)" >&2; exit 1; }
done
check "$nagios_cfg holds a command, a host and a service" \
  test "$(grep -cE '^define (command|host|service) \{' "$nagios_cfg")" = 3
check "$icinga_conf holds a CheckCommand, a Host and a Service" \
  test "$(grep -cE '^object (CheckCommand|Host|Service) "' "$icinga_conf")" = 3
# A window set by default would break every profile of value lines on a CPU
# without counters ("Z-Read: SPS CPU : Item not available").
check "the CheckCommand sets no counter window" \
  test "$(sed -n '/^object CheckCommand/,/^}/p' "$icinga_conf" | grep -c 's7_window *=')" = 0

# A fenced block of README.md by its info string, e.g. ```nagios.
readme_block() {
  awk -v tag="$1" '$0 == "```" tag { inside = 1; next } inside && $0 == "```" { inside = 0; next } inside' README.md
}
readme_shows() {
  readme_block "$1" >"$work/readme.$1"
  if ! cmp -s "$work/readme.$1" "$2"; then
    echo "  README.md's \`\`\`$1 block (<) and $2 (>):" >&2
    diff -a "$work/readme.$1" "$2" | sed 's/^/    /' >&2
    return 1
  fi
}
check "README.md shows the shipped Nagios definitions" readme_shows nagios "$nagios_cfg"
check "README.md shows the shipped Icinga 2 definitions" readme_shows icinga2 "$icinga_conf"

# The installed manual page shows the same definitions, letter for letter.
trimmed() { sed 's/^[[:space:]]*//; s/[[:space:]]*$//' | grep -v '^$'; }
man_page_shows() {
  local page block
  page=$(LC_ALL=C MANWIDTH=200 man -l /usr/share/man/man1/vantrel.1.gz 2>/dev/null | trimmed)
  block=$(trimmed <"$1")
  [ -n "$block" ] && [[ "$page" == *"$block"* ]]
}
check "vantrel(1) shows the shipped Nagios definitions" man_page_shows "$nagios_cfg"
check "vantrel(1) shows the shipped Icinga 2 definitions" man_page_shows "$icinga_conf"

# Copies of the configurations and of /etc/vantrel stand in for them here,
# free to change; the hosts' state and run folders start empty.
for dir in /etc/nagios4 /etc/icinga2 /etc/vantrel; do
  cp -a "$dir" "$work/$(basename "$dir")" && mount --bind "$work/$(basename "$dir")" "$dir" || exit 1
done
for dir in /run /var/lib/icinga2 /var/cache/icinga2 /var/log/icinga2; do
  mkdir -p "$dir" && mount -t tmpfs -o mode=755 vantrel-check "$dir" || exit 1
done
mkdir -p /run/icinga2/cmd
chown nagios:nagios /run/icinga2 /run/icinga2/cmd /var/lib/icinga2 /var/cache/icinga2 /var/log/icinga2

# --- Nagios ---------------------------------------------------------------

# "Checked N hosts." and the like, as one line per kind.
nagios_counts() {
  sed -n 's/^[[:space:]]*Checked \([0-9]*\) \(hosts\|services\|commands\)\.$/\2 \1/p' "$1"
}
nagios4 -v /etc/nagios4/nagios.cfg >"$work/nagios-before.out" 2>&1
cp "$nagios_cfg" /etc/nagios4/conf.d/vantrel.cfg
nagios4 -v /etc/nagios4/nagios.cfg >"$work/nagios.out" 2>&1
echo $? >"$work/nagios.status"
nagios_accepts() {
  if [ "$(cat "$work/nagios.status")" != 0 ] || ! grep -q '^Total Warnings: 0$' "$work/nagios.out" ||
    ! grep -q '^Total Errors:   0$' "$work/nagios.out"; then
    sed 's/^/    /' "$work/nagios.out" >&2
    return 1
  fi
  # One host, one service and one command more than Debian's own: the
  # definitions were read, not skipped.
  local expected
  expected=$(nagios_counts "$work/nagios-before.out" | awk '{ print $1, $2 + 1 }')
  if [ -z "$expected" ] || [ "$(nagios_counts "$work/nagios.out")" != "$expected" ]; then
    echo "  expected one more of each: $(tr '\n' ' ' <<<"$expected"); got: $(nagios_counts "$work/nagios.out" | tr '\n' ' ')" >&2
    return 1
  fi
}
check "nagios4 -v accepts the shipped definitions in /etc/nagios4/conf.d" nagios_accepts

# --- Icinga 2: the configuration ------------------------------------------

host=$(sed -n 's/^object Host "\([^"]*\)".*/\1/p' "$icinga_conf")
service=$(sed -n 's/^object Service "\([^"]*\)".*/\1/p' "$icinga_conf")
cp "$icinga_conf" /etc/icinga2/conf.d/vantrel.conf
icinga2 daemon -C >"$work/icinga-validate.out" 2>&1
echo $? >"$work/icinga-validate.status"
icinga_accepts() {
  if [ "$(cat "$work/icinga-validate.status")" != 0 ]; then
    sed 's/^/    /' "$work/icinga-validate.out" >&2
    return 1
  fi
  # The objects validation kept are the shipped ones.
  icinga2 object list --type Service --name "$host!$service" >"$work/icinga-objects.out" 2>&1
  if ! grep -q "^Object '$host!$service' of type 'Service':" "$work/icinga-objects.out" ||
    ! grep -q 'check_command = "s7_counters"' "$work/icinga-objects.out"; then
    sed 's/^/    /' "$work/icinga-objects.out" >&2
    return 1
  fi
}
check "icinga2 daemon -C accepts the shipped definitions in /etc/icinga2/conf.d" icinga_accepts

# --- Icinga 2: a daemon running them --------------------------------------

# The shipped objects with Debian's templates, a checker, the command pipe
# to ask for a check now, and the perfdata writer recording each result as
# Icinga stores it. The PLC host's address becomes the simulated PLC's, so
# that even the host's ping stays on loopback; the check reads the PLC there.
plc_address=$(sed -n 's/^IP-Addr\.\.\.\.: *\([0-9.]*\).*/\1/p' /etc/vantrel/Line1.Prf)
sed "s/^\([[:space:]]*address = \)\".*\"/\1\"$plc_address\"/" "$icinga_conf" >"$work/icinga-objects.conf"
cp "$work/icinga-objects.conf" "$work/icinga-objects.shipped"
mkdir "$work/results"
chown nagios:nagios "$work/results"
cat >"$work/icinga-run.conf" <<EOF
include "/etc/icinga2/constants.conf"
include <itl>
include <plugins>
include "/etc/icinga2/conf.d/templates.conf"
include "$work/icinga-objects.conf"
object CheckerComponent "checker" { }
object ExternalCommandListener "command" { }
object PerfdataWriter "results" {
  service_temp_path = "$work/results/service"
  service_perfdata_path = "$work/results/service"
  host_temp_path = "$work/results/host"
  host_perfdata_path = "$work/results/host"
  service_format_template = "\$service.name\$\tstate=\$service.state_id\$\tperfdata=\$service.perfdata\$\toutput=\$service.output\$"
  rotation_interval = 1s
}
EOF

# Starts the daemon from /, asks for the shipped service's check at once,
# and keeps the first result Icinga records for it in $work/NAME.result:
# one record, the long output on the lines after the first. Only rotated
# files are read, so a record is whole.
icinga_result() {
  local name=$1 now
  rm -f "$work/results/"*
  (cd / && exec icinga2 daemon -c "$work/icinga-run.conf") >"$work/$name.daemon.log" 2>&1 &
  daemon_pid=$!
  for _ in $(seq 300); do
    [ -p /run/icinga2/cmd/icinga2.cmd ] && break
    kill -0 "$daemon_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -p /run/icinga2/cmd/icinga2.cmd ]; then
    now=$(date +%s)
    printf '[%s] SCHEDULE_FORCED_SVC_CHECK;%s;%s;%s\n' "$now" "$host" "$service" "$now" >/run/icinga2/cmd/icinga2.cmd
    for _ in $(seq 300); do
      cat "$work/results/service".* 2>/dev/null |
        awk -v start="$service	state=" 'index($0, start) == 1 { if (records++) exit } records' >"$work/$name.result"
      [ -s "$work/$name.result" ] && break
      sleep 0.1
    done
  fi
  stop_daemon
  if [ ! -s "$work/$name.result" ]; then
    echo "  Icinga recorded no result for $service; its log:" >&2
    tail -n 20 "$work/$name.daemon.log" | sed 's/^/    /' >&2
    return 1
  fi
}
# What Icinga recorded, against the state, performance data, output and
# long output lines the run should have given it.
recorded() {
  local name=$1
  {
    printf '%s\tstate=%s\tperfdata=%s\toutput=%s\n' "$service" "$2" "$3" "$4"
    shift 4
    [ $# -eq 0 ] || printf '%s\n' "$@"
  } >"$work/$name.expected"
  icinga_result "$name" || return 1
  if ! cmp -s "$work/$name.expected" "$work/$name.result"; then
    echo "  Icinga recorded (< expected, > recorded):" >&2
    diff -a "$work/$name.expected" "$work/$name.result" | sed 's/^/    /' >&2
    return 1
  fi
}

vantrel-plcsim --address "$plc_address" --values /usr/share/doc/vantrel/examples/plc-counters.txt \
  >"$work/plcsim.log" 2>&1 &
plc_pid=$!
for _ in $(seq 50); do
  grep -q listening "$work/plcsim.log" && break
  sleep 0.1
done
check "vantrel-plcsim serves the packaged example values on $plc_address" \
  grep -q "^listening on $plc_address:102\$" "$work/plcsim.log"

perfdata="'Z10 Good parts'=482;;;; 'Z11 Scrap parts'=17;;;; 'Z12 Press strokes'=4660;;;; 'Z13 Tool changes'=7;;;;"
perfdata+=" 'Z14 Shift A'=251;;;; 'Z15 Shift B'=231;;;; 'Z16 Downtime'=95;;;; 'Z17 Alarms'=3;;;;"
counter_lines=("Z10: Good parts = 482 pcs" "Z11: Scrap parts = 17 pcs" "Z12: Press strokes = 4660"
  "Z13: Tool changes = 7" "Z14: Shift A = 251 pcs" "Z15: Shift B = 231 pcs" "Z16: Downtime = 95 min" "Z17: Alarms = 3")
# Nagios's command line as the shipped definitions have it, with $USER1$
# from Debian's resource.cfg, the arguments of a service's check_command
# and the host's address (here the simulated PLC's, as for Icinga), run the
# way Nagios runs it: through the shell, from /, as its own account. Then
# the exit status and the lines, the status line first.
#   nagios_runs STATUS CHECK_COMMAND LINE...
nagios_runs() {
  local status=$1 call=$2 line user1 arg1 arg2
  shift 2
  line=$(awk '$1 == "command_line" { $1 = ""; sub(/^ +/, ""); print; exit }' "$nagios_cfg")
  # shellcheck disable=SC2016  # a literal $USER1$
  user1=$(sed -n 's/^\$USER1\$=//p' /etc/nagios4/resource.cfg)
  IFS='!' read -r _ arg1 arg2 <<<"$call"
  line=${line//\$USER1\$/$user1}
  line=${line//\$ARG1\$/$arg1}
  line=${line//\$ARG2\$/$arg2}
  line=${line//\$HOSTADDRESS\$/$plc_address}
  (cd / && exec setpriv --reuid=nagios --regid=nagios --clear-groups /bin/sh -c "$line") \
    >"$work/nagios-check.out" 2>"$work/nagios-check.err"
  echo $? >"$work/nagios-check.status"
  printf '%s\n' "$@" >"$work/nagios-check.expected"
  if [ "$(cat "$work/nagios-check.status")" != "$status" ] || ! cmp -s "$work/nagios-check.expected" "$work/nagios-check.out"; then
    echo "  $line: exit status $(cat "$work/nagios-check.status"); (< expected, > got):" >&2
    diff -a "$work/nagios-check.expected" "$work/nagios-check.out" | sed 's/^/    /' >&2
    sed 's/^/    /' "$work/nagios-check.err" >&2
    return 1
  fi
}
shipped_call=$(awk '$1 == "check_command" && $2 ~ /^check_s7_counters!/ { print $2; exit }' "$nagios_cfg")
check "Nagios's command line from the shipped definitions reads the counters: OK, exit 0" \
  nagios_runs 0 "$shipped_call" \
  "S7 COUNTERS OK - (SPS) Press line 1, piece counters: Counter-Values,Strt=10,No=8 | $perfdata" \
  "${counter_lines[@]}"

# Icinga keeps the blank before the '|' in the output it stores.
check "Icinga records OK, one performance item per counter" \
  recorded ok 0 "$perfdata" "S7 COUNTERS OK - (SPS) Press line 1, piece counters: Counter-Values,Strt=10,No=8 " \
  "${counter_lines[@]}"

# A profile saved as ANSI, with the '|' that would start performance data in
# its description and a counter name: the host stores both texts whole.
cp /etc/vantrel/Line1.Prf "$work/Line1.Prf"
sed -i -e 's/^Description: .*/Description: Hall B | oven at 20\xb0C/' -e 's/^\* Z10: Good parts;/* Z10: Good|bad parts;/' \
  /etc/vantrel/Line1.Prf
check "Icinga records a '|' as '/' and an ANSI profile's text in UTF-8" \
  recorded ansi-bar 0 "${perfdata/Z10 Good parts/Z10 Good/bad parts}" \
  "S7 COUNTERS OK - (SPS) Hall B / oven at 20°C: Counter-Values,Strt=10,No=8 " \
  "Z10: Good/bad parts = 482 pcs" "${counter_lines[@]:1}"
mv "$work/Line1.Prf" /etc/vantrel/Line1.Prf

# Limits in the profile: the sensor judges them, and the hosts take its
# verdict as they take OK.
cp /etc/vantrel/Line1.Prf "$work/Line1.Prf"
sed -i 's/^\* Z10: Good parts;pcs;Bcd/& warn=500:/' /etc/vantrel/Line1.Prf
warned=${perfdata/\'Z10 Good parts\'=482;;;;/\'Z10 Good parts\'=482;500:;;;}
check "Nagios's command line gives WARNING, exit 1, for a counter below its warn range" \
  nagios_runs 1 "$shipped_call" \
  "S7 COUNTERS WARNING - Z10 Good parts = 482 pcs (warn 500:); (SPS) Press line 1, piece counters: Counter-Values,Strt=10,No=8 | $warned" \
  "${counter_lines[@]}"
check "Icinga records WARNING for a counter below its warn range" \
  recorded warning 1 "$warned" \
  "S7 COUNTERS WARNING - Z10 Good parts = 482 pcs (warn 500:); (SPS) Press line 1, piece counters: Counter-Values,Strt=10,No=8 " \
  "${counter_lines[@]}"
sed -i 's/^\* Z11: Scrap parts;pcs;Bcd/& crit=~:10/' /etc/vantrel/Line1.Prf
critical=${warned/\'Z11 Scrap parts\'=17;;;;/\'Z11 Scrap parts\'=17;;~:10;;}
check "Nagios's command line gives CRITICAL, exit 2, for a counter above its crit range" \
  nagios_runs 2 "$shipped_call" \
  "S7 COUNTERS CRITICAL - Z10 Good parts = 482 pcs (warn 500:); Z11 Scrap parts = 17 pcs (crit ~:10); (SPS) Press line 1, piece counters: Counter-Values,Strt=10,No=8 | $critical" \
  "${counter_lines[@]}"
check "Icinga records CRITICAL for a counter above its crit range, the values kept" \
  recorded critical 2 "$critical" \
  "S7 COUNTERS CRITICAL - Z10 Good parts = 482 pcs (warn 500:); Z11 Scrap parts = 17 pcs (crit ~:10); (SPS) Press line 1, piece counters: Counter-Values,Strt=10,No=8 " \
  "${counter_lines[@]}"
mv "$work/Line1.Prf" /etc/vantrel/Line1.Prf

# A profile of value lines, as an S7-1200 wants one, without an address of
# its own: the service names no window, the CheckCommand sets none, and the
# host's address names the PLC. A unit the Monitoring Plugins know goes into
# the performance item.
cat >/etc/vantrel/Press4.Prf <<'PROFILE'
SPS-Rack...: 0
SPS-Slot...: 1
SPS-Type...: S7-1200
Description: Press 4
* DB5.DBW4: Parts good;pcs;Int
* DB5.DBD8: Energy;kWh;Real
* MW20: Cycle;ms
PROFILE
chmod 644 /etc/vantrel/Press4.Prf
values_perfdata="'DB5.DBW4 Parts good'=1234;;;; 'DB5.DBD8 Energy'=21.5;;;; 'MW20 Cycle'=7ms;;;;"
value_lines=("DB5.DBW4: Parts good = 1234 pcs" "DB5.DBD8: Energy = 21.5 kWh" "MW20: Cycle = 7 ms")
check "Nagios's command line reads a profile of value lines, no window, the host's address: OK, exit 0" \
  nagios_runs 0 "check_s7_counters!Press4.Prf" "S7 COUNTERS OK - (SPS) Press 4: 3 Values | $values_perfdata" \
  "${value_lines[@]}"
sed -e '/vars\.s7_window/d' -e 's/vars\.s7_profile = .*/vars.s7_profile = "Press4.Prf"/' \
  "$work/icinga-objects.shipped" >"$work/icinga-objects.conf"
check "Icinga records OK for a profile of value lines: no window by default, the host's address" \
  recorded values 0 "$values_perfdata" "S7 COUNTERS OK - (SPS) Press 4: 3 Values " "${value_lines[@]}"
cp "$work/icinga-objects.shipped" "$work/icinga-objects.conf"
rm /etc/vantrel/Press4.Prf

stop_plc
check "Icinga records CRITICAL with the PLC stopped" \
  recorded stopped 2 "" "S7 COUNTERS CRITICAL - Unit Connection: SPS TCP : Connection refused"

mv /etc/vantrel/Line1.Prf "$work/Line1.Prf"
check "Icinga records UNKNOWN without the profile" \
  recorded no-profile 3 "" "S7 COUNTERS UNKNOWN - Error 1006: Profile /etc/vantrel/Line1.Prf missing..."
mv "$work/Line1.Prf" /etc/vantrel/Line1.Prf

rm /etc/vantrel/Vantrel.ini
check "Icinga records UNKNOWN without /etc/vantrel/Vantrel.ini" \
  recorded no-ini 3 "" "S7 COUNTERS UNKNOWN - Error 1002: no Vantrel.ini in / or /etc/vantrel"

echo "hosts: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

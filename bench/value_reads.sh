#!/usr/bin/env bash
# Read plans and wall time of runs with value lines in the Plugin form.
#
# Plans: three sets, at the PDU of an S7-1200 (240) and of an S7-1500 (480):
#   words      40 consecutive words of one DB
#   blocks     one word in each of 25 DBs (20 items a request at most)
#   mixed      98 values over DB1-3, markers, inputs and outputs, most with
#              small gaps between them
# For each, the requests of a run (its trace, and what the simulated PLC
# served) beside the fewest any plan can take, which build/bin/read_plan_floor
# finds apart from the sensor's planning: they must be equal. Then what a
# plan of 127 values costs.
#
# Times: the process from start to end as a Monitoring Plugins host runs it,
# against a process that makes the same Snap7 calls with the same items and
# nothing else (build/bin/bare_values), on a simulated S7-1200:
#   words, blocks as above
#   spread     127 values over a DB, markers, inputs and outputs at several
#              types, gaps between many of them
#   judged     the spread values, each with limits, in a profile that asks
#              for the CPU's state: the bare program reads the state too
#
#   bench/value_reads.sh [BUILD_DIR [RUNS]]   (default: build 150)
# The simulated PLC listens on port 102 of 127.0.31.1: run it inside a
# private network namespace (`unshare -n`, loopback up). Fails when a plan
# takes more requests than the fewest, or one per value, or a ratio of the
# times is above 1.10.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(cd "${1:-build}" && pwd)
runs=${2:-150}
address=127.0.31.1
limit=1.10

dir=$(mktemp -d)
plc_pid=
drain_pid=
cleanup() {
  # The next run may start at once: the simulated PLC's ports must be free.
  [ -z "$plc_pid" ] || { kill "$plc_pid" 2>/dev/null && wait "$plc_pid" 2>/dev/null; } || true
  [ -z "$drain_pid" ] || wait "$drain_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

fail() {
  echo "value_reads: $*" >&2
  exit 1
}

# --- the profiles: a head, then one value line per argument ---------------
profile() {
  local name=$1
  shift
  printf 'IP-Addr....: %s\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\nDescription: %s\r\n' \
    "$address" "$name" >"$dir/$name.Prf"
  [ "$name" != Judged ] || printf 'CPU-State..: RUN\r\n' >>"$dir/$name.Prf"
  local line
  for line in "$@"; do printf '* %s\r\n' "$line"; done >>"$dir/$name.Prf"
}

words=()
for ((i = 0; i < 40; i++)); do words+=("DB10.DBW$((2 * i)): Word $i;;Int"); done
profile Words "${words[@]}"

blocks=()
for ((n = 1; n <= 25; n++)); do blocks+=("DB$((100 + n)).DBW0: Block $n;;Word"); done
profile Blocks "${blocks[@]}"

# DB1: 20 Int words 4 bytes apart. DB2: 16 Reals back to back, 8 bits of
# bytes 100-107. DB3: 10 DInts 8 apart. Markers: 15 words 6 apart. Inputs:
# 15 bytes 2 apart. Outputs: 8 bits of bytes 0-7, 6 Bcd words from byte 10.
mixed=()
for ((i = 0; i < 20; i++)); do mixed+=("DB1.DBW$((4 * i)): Count $i;pcs;Int"); done
for ((i = 0; i < 16; i++)); do mixed+=("DB2.DBD$((4 * i)): Energy $i;kWh;Real"); done
for ((i = 0; i < 8; i++)); do mixed+=("DB2.DBX$((100 + i)).$i: Flag $i;;Bool"); done
for ((i = 0; i < 10; i++)); do mixed+=("DB3.DBD$((8 * i)): Total $i;;DInt"); done
for ((i = 0; i < 15; i++)); do mixed+=("MW$((6 * i)): Marker $i;;Word"); done
for ((i = 0; i < 15; i++)); do mixed+=("IB$((2 * i)): Input $i;;Byte"); done
for ((i = 0; i < 8; i++)); do mixed+=("Q$i.$i: Valve $i;;Bool"); done
for ((i = 0; i < 6; i++)); do mixed+=("QW$((10 + 2 * i)): Batch $i;;Bcd"); done
profile Mixed "${mixed[@]}"

# DB20: 16 Int words 4 bytes apart, 16 Reals back to back, bits of 16 bytes
# in a row. Markers: 15 words 8 bytes apart, 15 DInts back to back. Inputs:
# 25 bytes 3 apart. Outputs: 12 Bcd words in a row, bits of 12 bytes 2
# apart. 72 items where only touching bytes are joined: 4 requests of next
# fit, 3 at the fewest.
spread=()
for ((i = 0; i < 16; i++)); do spread+=("DB20.DBW$((6 * i)): Count $i;pcs;Int"); done
for ((i = 0; i < 16; i++)); do spread+=("DB20.DBD$((100 + 4 * i)): Energy $i;kWh;Real"); done
for ((i = 0; i < 16; i++)); do spread+=("DB20.DBX$((200 + i)).$((i % 8)): Flag $i;;Bool"); done
for ((i = 0; i < 15; i++)); do spread+=("MW$((10 * i)): Marker $i;;Word"); done
for ((i = 0; i < 15; i++)); do spread+=("MD$((400 + 4 * i)): Total $i;;DInt"); done
for ((i = 0; i < 25; i++)); do spread+=("IB$((3 * i)): Input $i;;Byte"); done
for ((i = 0; i < 12; i++)); do spread+=("QW$((2 * i)): Batch $i;;Bcd"); done
for ((i = 0; i < 12; i++)); do spread+=("Q$((100 + 2 * i)).$((i % 8)): Valve $i;;Bool"); done
profile Spread "${spread[@]}"
# Every one within its ranges: the run's verdict is OK, judged line by line.
judged=()
for line in "${spread[@]}"; do judged+=("$line warn=~:4294967295 crit=-2147483648:"); done
profile Judged "${judged[@]}"

printf 'Output=Plugin\r\n' >"$dir/Vantrel.ini"
ln -s "$build_dir/bin/vantrel" "$dir/check_s7_counters"

# --- the simulated PLC ------------------------------------------------------
plc_args=(--address "$address" --cpu s7-1200 --db 10:80 --db 20:216 --db 1:80 --db 2:108 --db 3:80)
for ((n = 101; n <= 125; n++)); do plc_args+=(--db "$n:2"); done
plc_args+=(--set DB10.DBW78=-2 --set DB20.DBD160=21.5 --set MD456=-7 --set QW22=0x999 --set IB72=255)
logging=false
# Read whole first: grep -q would end the pipe early, and pipefail would
# take plcsim's broken pipe for a plcsim without the switch.
plc_help=$("$build_dir/bin/plcsim" --help 2>&1 || true)
if grep -q -- '--log-reads' <<<"$plc_help"; then
  logging=true
  plc_args+=(--log-reads)
fi
# The simulated PLC with these extra arguments, its lines after "listening"
# in plc.log: one per read request served when it logs them.
start_plc() {
  exec 3< <(exec "$build_dir/bin/plcsim" "${plc_args[@]}" "$@")
  plc_pid=$!
  local ready
  read -r ready <&3
  case $ready in listening*) ;; *) fail "the simulated PLC did not start" ;; esac
  : >"$dir/plc.log"
  cat <&3 >>"$dir/plc.log" &
  drain_pid=$!
  exec 3<&-
  served=0
}
stop_plc() {
  kill "$plc_pid" 2>/dev/null && wait "$plc_pid" 2>/dev/null || true
  wait "$drain_pid" 2>/dev/null || true
  plc_pid=
  drain_pid=
}

# Read requests the simulated PLC has logged ("read <n> items: ..."), once
# they are at least $1, waiting up to two seconds for lines on their way.
plc_reads_reaching() {
  local want=$1 have i
  for ((i = 0; i < 40; i++)); do
    have=$(grep -c '^read ' "$dir/plc.log" || true)
    [ "$have" -ge "$want" ] && break
    sleep 0.05
  done
  echo "$have"
}

# --- one plan: output, requests, times --------------------------------------
# Microseconds of one run of the command; its exit status must be 0.
run_once() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null || fail "$* ended with status $?"
  local end=$EPOCHREALTIME
  echo $((${end/./} - ${start/./}))
}

ms() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1000 }'; }

# The items of the trace's "SET Read" lines as bare_values takes them:
# "SET Read DB10.DBB0 Size=80, MB20 Size=2" becomes "DB10:0:80 M:20:2 /".
bare_items() {
  sed -n 's/^[0-9:]* SET Read //p' "$1" |
    sed -e 's/DB\([0-9]*\)\.DBB\([0-9]*\) Size=\([0-9]*\)/DB\1:\2:\3/g' \
      -e 's/\([MIQ]\)B\([0-9]*\) Size=\([0-9]*\)/\1:\2:\3/g' -e 's/,//g' -e 's/$/ \//'
}

# Read requests the simulated PLC has served by now, as it should have
# logged them: every run of either program sends a plan's requests.
served=0
expect_served() {
  $logging || return 0
  served=$((served + $1))
  local logged
  logged=$(plc_reads_reaching "$served")
  [ "$logged" -eq "$served" ] ||
    fail "$2: the simulated PLC served $logged read requests in all, $served expected"
}

measure() {
  local name=$1 values=$2
  # A profile that asks for the CPU's state has its channel too, and the
  # bare program reads the state as well.
  local channels=$values state=()
  if [ "$name" = Judged ]; then
    channels=$((values + 1))
    state=(--state)
  fi

  # A run under the name of the trace profile writes Profiler.Trc.
  cp "$dir/$name.Prf" "$dir/Profiler.Prf"
  rm -f "$dir/Profiler.Trc"
  (cd "$dir" && ./check_s7_counters Profiler.Prf >/dev/null) || fail "$name: the traced run failed"
  local requests expected
  requests=$(grep -c '^[0-9:]* SET Read ' "$dir/Profiler.Trc" || true)
  expected=$("$build_dir/bin/read_plan_floor" "$dir/$name.Prf" 240 "$dir/Profiler.Trc") ||
    fail "$name: no fewest number of requests"
  [ "$requests" -eq "$expected" ] || fail "$name: $requests requests, not $expected"
  [ "$requests" -lt "$values" ] || fail "$name: one request per value"
  expect_served "$requests" "$name"

  local out
  out=$(cd "$dir" && ./check_s7_counters "$name.Prf") || fail "$name: the check ended with status $?: $out"
  case $out in
    "S7 COUNTERS OK - (SPS) $name: $values Values | "*) ;;
    *) fail "$name: the check says: $out" ;;
  esac
  local labels
  labels=$(grep -o "'[^']*'=" <<<"$out" | wc -l)
  [ "$labels" -eq "$channels" ] || fail "$name: $labels channels in the perfdata, not $channels"

  local items
  read -r -a items <<<"$(bare_items "$dir/Profiler.Trc" | tr '\n' ' ')"
  unset 'items[${#items[@]}-1]'
  local bare_out
  bare_out=$("$build_dir/bin/bare_values" "$address" "${state[@]}" "${items[@]}") || fail "$name: bare_values failed"
  [ "$bare_out" = "$requests requests" ] || fail "$name: bare_values says $bare_out"
  expect_served $((2 * requests)) "$name"

  # Runs alternate, so load from elsewhere on the machine falls on both.
  local i sensor=0 bare=0
  for ((i = 0; i < runs; i++)); do
    sensor=$((sensor + $(cd "$dir" && run_once ./check_s7_counters "$name.Prf")))
    bare=$((bare + $(run_once "$build_dir/bin/bare_values" "$address" "${state[@]}" "${items[@]}")))
  done
  expect_served $((2 * runs * requests)) "$name"
  local ratio
  ratio=$(awk -v s="$sensor" -v b="$bare" 'BEGIN { printf "%.2f", s / b }')
  printf '%-7s %3d values  %d requests  Snap7 calls alone %8s ms  sensor %8s ms  (%s x)\n' \
    "$name" "$values" "$requests" "$(ms $((bare / runs)))" "$(ms $((sensor / runs)))" "$ratio"
  awk -v r="$ratio" -v l="$limit" 'BEGIN { exit !(r <= l) }' || status=1
}

# --- plans: the sensor's requests beside the fewest -------------------------
# One traced run of a set: its requests, as the trace and the simulated PLC
# have them, and the fewest any plan can take, which read_plan_floor prints
# after checking the run's requests against the values and the PDU.
plan() {
  local name=$1 pdu=$2 values requests fewest
  values=$(grep -c '^\* ' "$dir/$name.Prf")
  cp "$dir/$name.Prf" "$dir/Profiler.Prf"
  rm -f "$dir/Profiler.Trc"
  (cd "$dir" && ./check_s7_counters Profiler.Prf >/dev/null) || fail "$name: the traced run failed"
  requests=$(grep -c '^[0-9:]* SET Read ' "$dir/Profiler.Trc" || true)
  expect_served "$requests" "$name at PDU $pdu"
  fewest=$("$build_dir/bin/read_plan_floor" "$dir/$name.Prf" "$pdu" "$dir/Profiler.Trc") ||
    fail "$name at PDU $pdu: no fewest number of requests"
  printf '%-7s %3d values at PDU %d: Vantrel %d requests, the fewest any plan can take %d\n' \
    "$name" "$values" "$pdu" "$requests" "$fewest"
  [ "$requests" -eq "$fewest" ] || status=1
}

status=0
for pdu in 240 480; do
  start_plc --pdu "$pdu"
  for name in Words Blocks Mixed; do plan "$name" "$pdu"; done
  stop_plc
done
for pdu in 240 480 960; do "$build_dir/bin/read_plan_floor" --time "$dir/Spread.Prf" "$pdu"; done
echo

start_plc --pdu 240
measure Words 40
measure Blocks 25
measure Spread 127
measure Judged 127
$logging || echo "(the simulated PLC does not log its reads: requests counted from the trace)"
exit $status

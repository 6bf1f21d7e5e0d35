#!/usr/bin/env bash
# Wall time of one check in the Plugin form, the process from start to end
# as a Monitoring Plugins host runs it (under the name check_s7_counters),
# against a process that makes the same Snap7 calls and nothing else.
#   bench/plugin_check.sh [BUILD_DIR [RUNS]]   (default: build 50)
# The simulated PLC listens on port 102 of 127.0.0.2: run it as root or
# inside a private network namespace (`unshare -rn`). Prints both times per
# check and their ratio; fails above 1.25.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(cd "${1:-build}" && pwd)
runs=${2:-50}
address=127.0.0.2

dir=$(mktemp -d)
plc_pid=
cleanup() {
  [ -z "$plc_pid" ] || kill "$plc_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

printf 'IP-Addr....: %s\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nDescription: Press 3\r\n' \
  "$address" >"$dir/Line1.Prf"
for k in 10 11 12 13 14 15 16 17; do printf '* Z%s: Counter %s;pcs\r\n' "$k" "$k"; done >>"$dir/Line1.Prf"
printf 'Output=Plugin\r\n' >"$dir/Vantrel.ini"
ln -s "$build_dir/bin/vantrel" "$dir/check_s7_counters"

exec 3< <(exec "$build_dir/bin/plcsim" --address "$address" 10=1 11=2 12=3 13=4 14=5 15=6 16=7 17=8)
plc_pid=$!
read -r ready <&3
case $ready in listening*) ;; *) echo "plugin_check: the simulated PLC did not start" >&2; exit 1 ;; esac

# Microseconds per run of the command, each run's exit status 0.
per_run() {
  local start end i
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null; done
  end=$(date +%s%N)
  echo $(((end - start) / runs / 1000))
}

out=$(cd "$dir" && ./check_s7_counters Line1.Prf Strt=10,No=8)
case $out in "S7 COUNTERS OK - "*) ;; *) echo "plugin_check: the check says: $out" >&2; exit 1 ;; esac

bare=$(per_run "$build_dir/bin/bare_check" "$address" 10 8)
check=$(cd "$dir" && per_run ./check_s7_counters Line1.Prf Strt=10,No=8)
ratio=$(awk -v c="$check" -v b="$bare" 'BEGIN { printf "%.2f", c / b }')
echo "Snap7 calls alone: $((bare / 1000)).$(printf '%03d' $((bare % 1000))) ms per check"
echo "Plugin check:      $((check / 1000)).$(printf '%03d' $((check % 1000))) ms per check ($ratio x)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.25) }'

#!/usr/bin/env bash
# Runs the sensor once against the simulated PLC, the way a monitoring host
# would, and prints what the host reads.
#   scripts/demo.sh [PARAMETERS...]   (default: Line1.Prf Strt=10,No=8;
#                                      Press4.Prf reads the values of examples/sensor/Press4.Prf)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

if [ "$(id -u)" -ne 0 ] && [ -z "${VANTREL_IN_NAMESPACE:-}" ]; then
  scripts/install-deps.sh
  exec unshare -rn env VANTREL_IN_NAMESPACE=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

scripts/build.sh build Release >/dev/null

[ $# -gt 0 ] || set -- Line1.Prf Strt=10,No=8
sensor_dir=$(mktemp -d)
cleanup() {
  if [ -n "${sim_pid:-}" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$sensor_dir"
}
trap cleanup EXIT
cp examples/sensor/* "$sensor_dir"/

# The simulator says when it is ready; read that line instead of guessing a time.
exec {sim_fd}< <(exec build/bin/plcsim --address 127.0.0.2 --values examples/plc-counters.txt)
sim_pid=$!
if ! read -r -t 10 -u "$sim_fd" ready; then
  echo "demo: plcsim did not get ready" >&2
  exit 1
fi
echo "# plcsim $ready"
echo "# sensor directory $sensor_dir: $(ls "$sensor_dir" | tr '\n' ' ')"
echo "# vantrel $*"
echo
set +e
(cd "$sensor_dir" && "$top/build/bin/vantrel" "$@")
status=$?
set -e
echo
echo "# exit status $status"
if [ -f "$sensor_dir/Profiler.Trc" ]; then
  echo "# trace:"
  cat "$sensor_dir/Profiler.Trc"
fi

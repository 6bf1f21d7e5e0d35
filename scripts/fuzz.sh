#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz/ and runs each of them:
# first once over its committed corpus and regressions, then fuzzing for
# SECONDS (default 30) on a scratch copy of that corpus. Then the hostile-PLC
# run: the sanitizer build's sensor run, --check and --discover
# (build-asan/) against plcsim --mutate, seed after seed for SECONDS, in two
# workers, with the figures per command at the end (runs, how many showed
# counters, reported an error, and failed by kind: hang, sanitizer, false
# value, signal, other).
#   scripts/fuzz.sh [SECONDS]
#   scripts/fuzz.sh --hostile [SECONDS]   the hostile-PLC run alone
#   VANTREL_HOSTILE_FIRST_SEED  where the hostile seeds begin (default 1000;
#                               the suite's own run takes the first few)
#   VANTREL_HOSTILE_COMMANDS    of "run check discover" (default all three)
# Crash inputs land in build-fuzz/artifacts/<target>/; a genuine one belongs,
# minimised, in tests/fuzz/regressions/<target>/. A failing hostile seed is
# printed with the sensor's output and what plcsim changed; run it again
# with VANTREL_HOSTILE_FIRST_SEED=<seed> VANTREL_HOSTILE_SEEDS=1
# build-asan/bin/hostile_plc_tests (port 102: as root or in unshare -rn).
set -euo pipefail
cd "$(dirname "$0")/.."

hostile_only=false
if [ "${1:-}" = --hostile ]; then
  hostile_only=true
  shift
fi
seconds=${1:-30}
case $seconds in
  '' | *[!0-9]*)
    echo "usage: scripts/fuzz.sh [--hostile] [SECONDS]" >&2
    exit 2
    ;;
esac
targets=(profile_reader parameter_line xml_output)
if $hostile_only; then targets=(); fi
build_dir=build-fuzz

status=0
if ! $hostile_only; then
  scripts/install-deps.sh
  CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DVANTREL_FUZZ=ON -DVANTREL_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)" \
    --target "${targets[@]/%/_fuzz}"
fi

for target in "${targets[@]}"; do
  binary=$build_dir/bin/${target}_fuzz
  artifacts=$build_dir/artifacts/$target/
  mkdir -p "$artifacts"

  # Given files rather than folders, libFuzzer runs each once and stops.
  mapfile -t known < <(find "tests/fuzz/corpus/$target" "tests/fuzz/regressions/$target" \
    -type f 2>/dev/null | sort)
  echo "== $target: ${#known[@]} committed inputs"
  if [ ${#known[@]} -gt 0 ] &&
    ! "$binary" -artifact_prefix="$artifacts" "${known[@]}" >"$build_dir/$target-replay.log" 2>&1; then
    echo "!! $target fails on a committed input; see $build_dir/$target-replay.log" >&2
    tail -n 40 "$build_dir/$target-replay.log" >&2
    status=1
    continue
  fi

  echo "== $target: fuzzing for ${seconds}s"
  work=$build_dir/corpus/$target
  rm -rf "$work"
  mkdir -p "$work"
  cp -R "tests/fuzz/corpus/$target/." "$work/"
  if ! "$binary" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$work" >"$build_dir/$target-fuzz.log" 2>&1; then
    echo "!! $target found a fault; see $build_dir/$target-fuzz.log and $artifacts" >&2
    tail -n 60 "$build_dir/$target-fuzz.log" >&2
    status=1
  else
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$build_dir/$target-fuzz.log" || true
  fi
done
# The hostile PLC. Its simulators listen on port 102 of 127.0.0.251 and
# .252, which needs root or a private network namespace, as scripts/test.sh
# gives.
hostile_build=build-asan
scripts/build.sh "$hostile_build" Debug
first_seed=${VANTREL_HOSTILE_FIRST_SEED:-1000}
echo "== hostile PLC: seeds from $first_seed for ${seconds}s (run, check, discover)"
pids=()
for worker in 0 1; do
  VANTREL_HOSTILE_FIRST_SEED=$((first_seed + worker)) VANTREL_HOSTILE_STRIDE=2 \
    VANTREL_HOSTILE_SEEDS=100000000 VANTREL_HOSTILE_SECONDS="$seconds" \
    VANTREL_HOSTILE_HOST=$((251 + worker)) \
    UBSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/ubsan.supp:halt_on_error=1:print_stacktrace=1" \
    VANTREL_HOSTILE_COMMANDS=${VANTREL_HOSTILE_COMMANDS:-} \
    "$hostile_build/bin/hostile_plc_tests" --gtest_brief=1 >"$hostile_build/hostile-$worker.log" 2>&1 &
  pids+=($!)
done
for worker in 0 1; do
  if ! wait "${pids[$worker]}"; then
    echo "!! the hostile PLC found a fault; the seeds are in $hostile_build/hostile-$worker.log" >&2
    status=1
  fi
  grep '^hostile PLC:' "$hostile_build/hostile-$worker.log" || true
done
# Both workers' figures added up per command.
cat "$hostile_build"/hostile-[01].log | awk '
  /^hostile PLC: (run|check|discover): / {
    command = $3
    sub(/:$/, "", command)
    order[command] = 1
    figures = substr($0, index($0, $4))
    # "; verdicts OK 3 WARNING 1 ...": the states the Plugin form reported.
    at = index(figures, "; verdicts ")
    if (at > 0) {
      m = split(substr(figures, at + 11), states, " ")
      for (i = 1; i < m; i += 2) {
        if (!((command, states[i]) in verdict)) verdicts[command] = verdicts[command] " " states[i]
        verdict[command, states[i]] += states[i + 1]
      }
      figures = substr(figures, 1, at - 1)
    }
    n = split(figures, parts, ", ")
    for (i = 1; i <= n; i++) {
      count = parts[i] + 0
      kind = parts[i]
      sub(/^[0-9]+ /, "", kind)
      total[command, kind] += count
      if (!((command, kind) in seen)) {
        seen[command, kind] = 1
        kinds[command] = kinds[command] (kinds[command] == "" ? "" : SUBSEP) kind
      }
    }
  }
  END {
    for (command in order) {
      line = "== hostile PLC total: " command ":"
      split(kinds[command], list, SUBSEP)
      for (i = 1; i in list; i++) line = line (i == 1 ? " " : ", ") total[command, list[i]] " " list[i]
      if (command in verdicts) {
        line = line "; verdicts"
        m = split(verdicts[command], states, " ")
        for (i = 1; i <= m; i++) line = line " " states[i] " " verdict[command, states[i]]
      }
      print line
    }
  }'
exit $status

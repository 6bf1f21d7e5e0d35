# shellcheck shell=bash
# Named checks that go on after a failure, counted for one summary line.
# Source it, then: check "what it shows" command args...; checks_summary LABEL.

passed=0
failed=0

check() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok      $name"
  else
    failed=$((failed + 1))
    echo "FAILED  $name"
  fi
}

#!/usr/bin/env bash
# The scenario (tests/dos/scenario.cpp) on the host with each host service failing in
# turn: for every fault point, the 1st, 2nd, ... call fails (VGA_FAULT=POINT:N), until
# the calls are used up (20 runs in a row write the results of the run without a fault),
# and then every call at once (POINT:all). Each run must end as the program ends: through
# the error registry (status 1, the spill buffer; 3, extended memory and scratch files)
# or normally (0: a failed free of the block the scenario takes from under the table
# leaves nothing to raise), and print nothing. A run that aborts (a far pointer used
# unchecked, a sanitizer's finding) fails the test.
#
#   scenario_faults.sh HOST_SCENARIO FIXTURES [POINT...]
#
# POINT: the fault points to go through (default all: faralloc allocate reallocate move
# free delete read).
set -uo pipefail

host_scenario=$(realpath "$1") fixtures=$(realpath "$2")
shift 2
points=("$@")
[ ${#points[@]} -gt 0 ] || points=(faralloc allocate reallocate move free delete read)
work=$(mktemp -d "${TMPDIR:-/tmp}/scenario-faults.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run/FIXTURES"
for f in "$fixtures"/*; do
  cp "$f" "$work/run/FIXTURES/$(basename "$f" | tr '[:lower:]' '[:upper:]')"
done
cd "$work/run" || exit 1

# Runs the scenario with VGA_FAULT=$1 in a clean folder; its status in $status.
run() {
  find . -maxdepth 1 -type f -delete
  VGA_FAULT=$1 "$host_scenario" >"$work/out.txt" 2>&1
  status=$?
}

failures=0
check() {
  local ended=yes
  case $status in 0 | 1 | 3) ;; *) ended=no ;; esac
  [ -s "$work/out.txt" ] && ended=no
  if [ "$ended" = no ]; then
    echo "FAIL: VGA_FAULT=$1: status $status"
    head -n 5 "$work/out.txt"
    failures=$((failures + 1))
  fi
}

run ""
[ "$status" = 3 ] || { echo "FAIL: without a fault: status $status, expected 3"; exit 1; }
cp RESULTS.TXT "$work/baseline.txt"

runs=0
for point in "${points[@]}"; do
  alike=0 n=0
  while [ "$alike" -lt 20 ]; do
    n=$((n + 1))
    run "$point:$n"
    check "$point:$n"
    if cmp -s RESULTS.TXT "$work/baseline.txt"; then alike=$((alike + 1)); else alike=0; fi
  done
  run "$point:all"
  check "$point:all"
  runs=$((runs + n + 1))
  echo "$point: calls 1 to $n and all"
done
[ "$failures" -eq 0 ] || { echo "FAIL: $failures of $runs runs"; exit 1; }
echo "PASS: $runs runs, none aborted"

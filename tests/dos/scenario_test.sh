#!/usr/bin/env bash
# The scenario (tests/dos/scenario.cpp) in DOSBox and on the host: the same results.
#
#   scenario_test.sh xms|noxms DOS_DIR HOST_SCENARIO FIXTURES
#
# xms: DOSBox with its XMS driver, the host with its own (16 MB machine); noxms: no
# driver on either side (DOSBox xms=false, VGA_XMS=off). Both runs start in a folder
# holding FIXTURES\*.* and must write the same RESULTS.TXT, end with status 3 (the
# scenario's closing raise) and leave no scratch file behind. DOS_DIR holds SCENARIO.COM.
# Status 77 (skipped) without dosbox.
set -uo pipefail

xms=$1
dos_dir=$(realpath "$2") host_scenario=$(realpath "$3") fixtures=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/dos/dosbox-lib.sh"

dosbox_require
[ -f "$dos_dir/SCENARIO.COM" ] || fail "no $dos_dir/SCENARIO.COM (build the DOS programs first)"

start=$(date +%s%N)
dosbox_begin
c=$DOSBOX_WORK/c
host=$DOSBOX_WORK/host
for dir in "$c" "$host"; do
  mkdir -p "$dir/FIXTURES"
  for f in "$fixtures"/*; do cp "$f" "$dir/FIXTURES/$(basename "$f" | tr '[:lower:]' '[:upper:]')"; done
done
cp "$dos_dir/SCENARIO.COM" "$dos_dir/XMSPROBE.COM" "$c/"

# Scratch files that a run must not leave behind.
scratch=(LAST.TMP SCRATCH1.TMP SPILL.TMP)

# The host.
if [ "$xms" = xms ]; then host_xms=""; else host_xms=off; fi
(cd "$host" && env ${host_xms:+VGA_XMS=$host_xms} "$host_scenario" >"$DOSBOX_WORK/host.log" 2>&1)
host_rc=$?
[ -f "$host/RESULTS.TXT" ] || fail "the host scenario wrote no RESULTS.TXT (status $host_rc)"

# DOSBox, with an emulated screen only.
mapfile -t status_lines < <(dosbox_errorlevel RC.TXT)
left_lines=()
for f in "${scratch[@]}"; do left_lines+=("IF EXIST $f ECHO $f>>LEFT.TXT"); done
dosbox_batch "XMSPROBE.COM" "SCENARIO.COM" "${status_lines[@]}" "XMSPROBE.COM" \
  "${left_lines[@]}" "ECHO done>DONE.TXT"
if [ "$xms" = xms ]; then x=true; else x=false; fi
dosbox_config "$x" screen "$DOSBOX_TEST_CYCLES"
SDL_VIDEODRIVER=dummy dosbox_start
dosbox_wait 120 || fail "DOSBox did not finish within 120 s"
[ -f "$c/DONE.TXT" ] || fail "the batch file did not finish"
[ -f "$c/RESULTS.TXT" ] || fail "the DOS scenario wrote no RESULTS.TXT"

status=0
if ! diff -u --label host "$host/RESULTS.TXT" --label dos "$c/RESULTS.TXT"; then
  echo "FAIL: the DOS results differ from the host's"
  status=1
fi
dos_rc=$(dosbox_read "$c/RC.TXT")
[ "$dos_rc" = 3 ] || { echo "FAIL: DOS exit status '$dos_rc', expected 3"; status=1; }
[ "$host_rc" = 3 ] || { echo "FAIL: host exit status $host_rc, expected 3"; status=1; }
# DOSBox opens the redirect of an IF line before it tests the condition: an empty
# LEFT.TXT is no finding.
left=$(tr -d '\r' <"$c/LEFT.TXT" 2>/dev/null | tr '\n' ' ' | sed 's/ *$//')
[ -z "$left" ] || { echo "FAIL: DOS left scratch files: $left"; status=1; }
for f in "${scratch[@]}"; do
  [ -e "$host/$f" ] && { echo "FAIL: the host left $f"; status=1; }
done
# A DOS XMS driver does not take blocks back when a program ends: whatever the scenario
# held when its raise ended it must have been freed by its teardown.
mapfile -t free_kb < <(tr -d '\r' <"$c/XMSFREE.TXT" 2>/dev/null)
if [ "${#free_kb[@]}" -ne 2 ] || [ "${free_kb[0]}" != "${free_kb[1]}" ]; then
  echo "FAIL: free extended memory before and after the run: ${free_kb[*]:-none recorded} (KB)"
  status=1
fi
grep -q '^raise by move$\|^raise direct$' "$c/RESULTS.TXT" || { echo "FAIL: the scenario did not reach its end"; status=1; }
if [ "$status" -ne 0 ]; then
  echo "--- host log"
  cat "$DOSBOX_WORK/host.log"
  exit "$status"
fi
elapsed=$((($(date +%s%N) - start) / 1000000))
printf 'PASS: %s: %d lines alike, status 3, no scratch file left, free XMS %s KB before and after, %d.%03d s\n' \
  "$xms" "$(wc -l <"$c/RESULTS.TXT")" "${free_kb[0]}" $((elapsed / 1000)) $((elapsed % 1000))

#!/usr/bin/env bash
# The least conventional memory the DOS player plays the sample with, found in DOSBox:
# the benchmark's search (bench/performance.sh runs it; the suite's dos.player.sample
# tests check README.md's figure in one run each).
#
#   memory_test.sh xms|noxms DOS_DIR SAMPLE README
#
# Each trial is one DOSBox (with or without its XMS driver, cycles=fixed 3000, no
# screen): EATMEM.COM leaves KB kilobytes free and a key in the keyboard buffer, then
# PLAYER.COM plays C:\GAMERES\VKR.LIB. A trial plays when the player ends with status 0
# after the whole animation: the sample takes 343 periods of two BIOS ticks (37.7 s),
# and a player that runs out of memory for a frame ends early (the frame data of the
# largest frames, 169 and 1, cannot be had), with status 3 where an XMS read fails. The
# search narrows [96, 320] KB down to one kilobyte, eight trials at a time, and prints the
# least amount that plays (and the largest free block FREE.TXT reported then). It fails
# when that is more than README.md's "about N KB of conventional memory".
# Status 77 (skipped) without dosbox.
set -uo pipefail

mode=$1 dos_dir=$(realpath "$2") sample=$(realpath "$3") readme=$(realpath "$4")
if [ "$mode" = noxms ]; then xms=false; else xms=true; fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/dos/dosbox-lib.sh"

dosbox_require
for f in PLAYER.COM EATMEM.COM; do
  [ -f "$dos_dir/$f" ] || { echo "FAIL: no $dos_dir/$f (build the DOS programs first)"; exit 1; }
done
claimed=$(sed -n 's/.*about \([0-9][0-9]*\) KB of\( conventional memory\)\{0,1\}.*/\1/p' "$readme" | head -n 1)
[ -n "$claimed" ] || { echo "FAIL: README.md gives no \"about N KB of conventional memory\""; exit 1; }

results=$(mktemp -d "${TMPDIR:-/tmp}/memory_test.XXXXXXXX")
trap 'rm -rf "$results"' EXIT

# trial KB: writes "KB played|failed STATUS SECONDS FREE" to $results/KB.
trial() {
  local kb=$1
  dosbox_begin
  local c=$DOSBOX_WORK/c
  mkdir -p "$c/GAMERES"
  cp "$dos_dir/PLAYER.COM" "$dos_dir/EATMEM.COM" "$c/"
  cp "$sample" "$c/GAMERES/VKR.LIB"
  mapfile -t eat_status < <(dosbox_errorlevel EAT.TXT)
  mapfile -t status_lines < <(dosbox_errorlevel RC.TXT)
  dosbox_batch "EATMEM.COM $kb" "${eat_status[@]}" "PLAYER.COM" "${status_lines[@]}" \
    "ECHO done>DONE.TXT"
  dosbox_config "$xms" screen "fixed 3000"
  local start=$SECONDS
  SDL_VIDEODRIVER=dummy dosbox_start
  dosbox_wait 150 || true
  local seconds=$((SECONDS - start)) rc eat free verdict=failed
  rc=$(dosbox_read "$c/RC.TXT")
  eat=$(dosbox_read "$c/EAT.TXT")
  free=$(dosbox_read "$c/FREE.TXT")
  if [ "$eat" = 0 ] && [ "$rc" = 0 ] && [ -f "$c/DONE.TXT" ] && [ "$seconds" -ge 32 ]; then
    verdict=played
  fi
  echo "$kb $verdict ${rc:--} $seconds ${free:--}" >"$results/$kb"
}

lo=96 hi=320  # lo does not play; hi must
probes=8
first=1
while [ $((hi - lo)) -gt 1 ]; do
  candidates=()
  step=$(((hi - lo + probes) / (probes + 1)))
  [ "$step" -ge 1 ] || step=1
  for ((k = lo + step; k < hi; k += step)); do candidates+=("$k"); done
  [ "$first" = 1 ] && candidates+=("$hi")
  for kb in "${candidates[@]}"; do (trial "$kb") & done
  wait
  for kb in "${candidates[@]}"; do echo "  $(cat "$results/$kb")"; done
  if [ "$first" = 1 ]; then
    grep -q played "$results/$hi" || { echo "FAIL: the player does not play even with $hi KB free"; exit 1; }
    first=0
  fi
  for kb in "${candidates[@]}"; do
    if grep -q played "$results/$kb"; then
      [ "$kb" -lt "$hi" ] && hi=$kb
    else
      [ "$kb" -gt "$lo" ] && [ "$kb" -lt "$hi" ] && lo=$kb
    fi
  done
  # A failure above the least that played (a trial that was disturbed) leaves lo beyond hi.
  [ "$lo" -lt "$hi" ] || { echo "FAIL: the trials disagree about $lo KB and $hi KB"; exit 1; }
done
[ "$hi" -gt 97 ] || { echo "FAIL: it plays with the least amount tried, 97 KB: widen the search"; exit 1; }
read -r _ _ _ _ free <"$results/$hi"
echo "least conventional memory the player plays with ($mode): $hi KB free (largest free block $free bytes); README: about $claimed KB"
[ "$hi" -le "$claimed" ] || { echo "FAIL: it needs $hi KB, more than the $claimed KB README.md gives"; exit 1; }
echo "PASS"

#!/usr/bin/env bash
# The pace of the sample on the host's DOS clock against the DOS player in DOSBox.
#
#   pacing_test.sh DOS_DIR HOST_PLAYER CHECK SAMPLE
#
# DOSBox runs PACING.COM (the DOS player with a record of its showings, tests/dos/
# pacing.cpp) on the sample; at the same time the host player plays it with
# VGA_CLOCK=dos and its display capture. CHECK (pacing_check) compares the two: the same
# showings, the same intervals in BIOS ticks, and DOS's own times for the ticks recorded.
# Status 77 (skipped) without dosbox.
set -uo pipefail

dos_dir=$(realpath "$1") player=$(realpath "$2") check=$(realpath "$3") sample=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/dos/dosbox-lib.sh"

dosbox_require
[ -f "$dos_dir/PACING.COM" ] || fail "no $dos_dir/PACING.COM (build the DOS programs first)"

dosbox_begin
c=$DOSBOX_WORK/c
mkdir -p "$c/GAMERES" "$DOSBOX_WORK/host/gameres"
cp "$dos_dir/PACING.COM" "$c/"
cp "$sample" "$c/GAMERES/VKR.LIB"
cp "$sample" "$DOSBOX_WORK/host/gameres/vkr.lib"
mapfile -t status_lines < <(dosbox_errorlevel RC.TXT)
dosbox_batch "PACING.COM" "${status_lines[@]}" "ECHO done>DONE.TXT"
dosbox_config true screen "$DOSBOX_TEST_CYCLES"
SDL_VIDEODRIVER=dummy dosbox_start

(cd "$DOSBOX_WORK/host" && VGA_CLOCK=dos VGA_CAPTURE="$DOSBOX_WORK/capture.txt" \
  SDL_VIDEODRIVER=dummy VGA_KEYS=300 timeout 120 "$player" </dev/null)
host_rc=$?
dosbox_wait 120 || fail "DOSBox did not finish within 120 s"
[ "$host_rc" = 0 ] || fail "the host player ended with status $host_rc"
[ -f "$c/DONE.TXT" ] || fail "the batch file did not finish"
rc=$(dosbox_read "$c/RC.TXT")
[ "$rc" = 0 ] || fail "PACING.COM ended with status '$rc'"
"$check" "$c/SHOWS.TXT" "$DOSBOX_WORK/capture.txt" || fail "the paces differ"
echo "PASS"

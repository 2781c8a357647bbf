#!/usr/bin/env bash
# The DOS player in DOSBox, on the sample animation.
#
#   player_test.sh sample DOS_DIR CHECK SAMPLE [noxms]
#       C:\GAMERES\VKR.LIB is the sample. Screenshots are taken until two in a row show
#       the last picture (as CHECK, the host's capture_check, decodes it); then one key
#       is sent. The player must end with status 0 and leave the screen in text mode.
#   player_test.sh longer DOS_DIR CHECK SAMPLE
#       The sample one byte longer: the player must end by itself, with no key sent,
#       with status 0, in text mode.
#   player_test.sh zip DOS_DIR CHECK ZIP
#       The DOS release zip unpacked as C:\ (its PLAYER.COM and GAMERES\VKR.LIB), then
#       as the sample case; its names must be 8.3 and in capitals, its README.TXT have
#       DOS line ends.
#
# noxms: DOSBox without its XMS driver (the sample is read from disk). DOS_DIR holds
# PLAYER.COM and MODEPROB.COM. Status 77 (skipped) without dosbox, or,
# for the sample, without Xvfb and xdotool.
set -uo pipefail

case_name=$1 dos_dir=$(realpath "$2") check=$3 sample=$(realpath "$4") zip=""
if [ "${5:-xms}" = noxms ]; then xms=false; else xms=true; fi
[ "$check" = none ] || check=$(realpath "$check")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/dos/dosbox-lib.sh"

skip() {
  echo "SKIP: $*"
  exit 77
}

command -v dosbox >/dev/null || skip "dosbox is not installed"
if [ "$case_name" != longer ]; then
  command -v Xvfb >/dev/null || skip "Xvfb is not installed"
  command -v xdotool >/dev/null || skip "xdotool is not installed"
fi
[ -f "$sample" ] || fail "no sample at $sample"
[ -f "$dos_dir/PLAYER.COM" ] || fail "no $dos_dir/PLAYER.COM (build the DOS programs first)"

start=$(date +%s%N)
dosbox_begin
c=$DOSBOX_WORK/c
if [ "$case_name" = zip ]; then
  command -v unzip >/dev/null || skip "unzip is not installed"
  zip=$sample
  unzip -q "$zip" -d "$c" || fail "cannot unpack $zip"
  names=$(cd "$c" && find . -mindepth 1 | sed 's|^\./||' | sort | tr '\n' ' ')
  [ "$names" = "GAMERES GAMERES/VKR.LIB PLAYER.COM README.TXT " ] ||
    fail "the zip holds $names"
  grep -q $'\r$' "$c/README.TXT" && ! grep -qv $'\r$' "$c/README.TXT" ||
    fail "README.TXT has lines without a DOS line end"
  ! LC_ALL=C grep -q $'[^ -~\r]' "$c/README.TXT" || fail "README.TXT has other than ASCII"
  sample=$c/GAMERES/VKR.LIB
  cp "$dos_dir/MODEPROB.COM" "$c/"
else
  mkdir -p "$c/GAMERES"
  cp "$dos_dir/PLAYER.COM" "$dos_dir/MODEPROB.COM" "$c/"
  cp "$sample" "$c/GAMERES/VKR.LIB"
fi
[ "$case_name" = longer ] && printf '\0' >>"$c/GAMERES/VKR.LIB"

mapfile -t status_lines < <(dosbox_errorlevel RC.TXT)
dosbox_batch "PLAYER.COM" "${status_lines[@]}" "MODEPROB.COM" "ECHO done>DONE.TXT"

dosbox_config "$xms" screen
if [ "$case_name" = longer ]; then
  SDL_VIDEODRIVER=dummy dosbox_start
  dosbox_wait 60 || fail "DOSBox did not finish within 60 s: the player waits for a key?"
else
  dosbox_xvfb || fail "cannot start Xvfb"
  dosbox_start
  DOSBOX_WINDOW=$(dosbox_window) || fail "DOSBox has no window"
  "$check" expect "$sample" "$DOSBOX_WORK/expected.png" || fail "cannot decode $sample"
  # Ready: two screenshots in a row equal the last picture. The sample plays for about
  # 40 s (343 frames, 8 hundredths apart at the least), changing its picture every tenth
  # of a second, so a screen that stays the same for 20 s without being the last picture
  # is a wrong one.
  matches=0 shots=0 deadline=$(($(date +%s) + 240)) previous="" changed=$(date +%s)
  while [ "$matches" -lt 2 ]; do
    now=$(date +%s)
    [ "$now" -lt "$deadline" ] ||
      fail "the last picture did not appear within 240 s (last screenshot: ${verdict:-none})"
    [ $((now - changed)) -lt 20 ] ||
      fail "the screen stopped at another picture than the last one: $verdict"
    [ -f "$c/DONE.TXT" ] &&
      fail "the player ended without waiting for a key (status $(dosbox_read "$c/RC.TXT"))"
    kill -0 "$DOSBOX_PID" 2>/dev/null || fail "DOSBox ended early"
    shot=$(dosbox_capture) || { sleep 0.5; continue; }
    shots=$((shots + 1))
    if [ -z "$previous" ] || ! cmp -s "$previous" "$shot"; then changed=$now; fi
    previous=$shot
    if verdict=$("$check" compare "$DOSBOX_WORK/expected.png" "$shot"); then
      matches=$((matches + 1))
    else
      matches=0
      sleep 0.5
    fi
  done
  echo "last picture shown (after $shots screenshots)"
  dosbox_key x
  dosbox_wait 30 || fail "the player did not end within 30 s of the key"
fi

[ -f "$c/DONE.TXT" ] || fail "the batch file did not finish"
rc=$(dosbox_read "$c/RC.TXT")
[ "$rc" = 0 ] || fail "exit status '$rc', expected 0"
mode=$(dosbox_read "$c/MODE.TXT")
[ "$mode" = 03 ] || fail "video mode '$mode' after the player, expected 03 (text)"
elapsed=$((($(date +%s%N) - start) / 1000000))
printf 'PASS: %s: status 0, text mode afterwards, %d.%03d s\n' "$case_name" $((elapsed / 1000)) $((elapsed % 1000))

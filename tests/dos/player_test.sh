#!/usr/bin/env bash
# The DOS player in DOSBox, on the sample animation.
#
#   player_test.sh sample DOS_DIR CHECK SAMPLE README [noxms]
#       C:\GAMERES\VKR.LIB is the sample, and EATMEM.COM leaves only README.md's "about
#       N KB of conventional memory" free. Screenshots are taken until two in a row show
#       the last picture (as CHECK, the host's capture_check, decodes it); then one key
#       is sent. The player must end with status 0 and leave the screen in text mode. So
#       one run shows both that the sample plays and that README's figure is enough.
#       With XMS, a pass is recorded in DOS_DIR/played-sample.txt (the checksums of
#       PLAYER.COM and the sample), which the zip case below takes instead of a run of
#       its own.
#   player_test.sh lowmemory DOS_DIR CHECK SAMPLE [noxms]
#       EATMEM.COM leaves 96 KB free, too little for the sample's largest frames: the
#       player must end by itself, with no key sent, with status 0, in text mode. This
#       shows that the memory EATMEM leaves is all there is, so that the sample case's
#       verdict about README's figure holds.
#   player_test.sh longer DOS_DIR CHECK SAMPLE
#       The sample one byte longer: the player must end by itself, with no key sent,
#       with status 0, in text mode.
#   player_test.sh zip DOS_DIR CHECK ZIP
#       The DOS release zip unpacked as C:\ (its PLAYER.COM and GAMERES\VKR.LIB): its
#       names must be 8.3 and in capitals, its README.TXT have DOS line ends. When its
#       PLAYER.COM and VKR.LIB are those the sample case played (DOS_DIR/played-sample.txt),
#       that run is theirs; otherwise they are played as in the sample case, with all the
#       memory free.
#
# noxms: DOSBox without its XMS driver (the sample is read from disk). DOS_DIR holds
# PLAYER.COM, MODEPROB.COM and EATMEM.COM. DOSBox runs at a fixed speed
# (DOSBOX_TEST_CYCLES). Status 77 (skipped) without dosbox, or, for the cases with
# screenshots, without Xvfb and xdotool.
set -uo pipefail

case_name=$1 dos_dir=$(realpath "$2") check=$3 sample=$(realpath "$4") readme="" zip=""
shift 4
if [ "$case_name" = sample ]; then
  readme=$(realpath "$1")
  shift
fi
if [ "${1:-xms}" = noxms ]; then xms=false; else xms=true; fi
[ "$check" = none ] || check=$(realpath "$check")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/dos/dosbox-lib.sh"
record=$dos_dir/played-sample.txt

skip() {
  echo "SKIP: $*"
  exit 77
}
checksums() { sha256sum "$1" "$2" | awk '{print $1}' | tr '\n' ' '; }

command -v dosbox >/dev/null || skip "dosbox is not installed"
screenshots=yes
case $case_name in longer | lowmemory) screenshots=no ;; esac
if [ "$screenshots" = yes ]; then
  command -v Xvfb >/dev/null || skip "Xvfb is not installed"
  command -v xdotool >/dev/null || skip "xdotool is not installed"
fi
[ -f "$sample" ] || fail "no sample at $sample"
for f in PLAYER.COM MODEPROB.COM EATMEM.COM; do
  [ -f "$dos_dir/$f" ] || fail "no $dos_dir/$f (build the DOS programs first)"
done
free_kb=""
case $case_name in
  sample)
    [ "$xms" = true ] && rm -f "$record"
    free_kb=$(sed -n 's/.*about \([0-9][0-9]*\) KB of\( conventional memory\)\{0,1\}.*/\1/p' "$readme" |
      head -n 1)
    [ -n "$free_kb" ] || fail "README.md gives no \"about N KB of conventional memory\""
    ;;
  lowmemory) free_kb=96 ;;
esac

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
  if [ -f "$record" ] && grep -qxF "$(checksums "$c/PLAYER.COM" "$sample")" "$record"; then
    echo "PASS: zip: 8.3 names, DOS line ends; its PLAYER.COM and GAMERES\\VKR.LIB are those" \
      "dos.player.sample played to the last picture in this build"
    exit 0
  fi
  cp "$dos_dir/MODEPROB.COM" "$c/"
else
  mkdir -p "$c/GAMERES"
  cp "$dos_dir/PLAYER.COM" "$dos_dir/MODEPROB.COM" "$dos_dir/EATMEM.COM" "$c/"
  cp "$sample" "$c/GAMERES/VKR.LIB"
fi
[ "$case_name" = longer ] && printf '\0' >>"$c/GAMERES/VKR.LIB"

batch=()
if [ -n "$free_kb" ]; then
  # No key from EATMEM: the player must wait for the one this test sends.
  mapfile -t eat_status < <(dosbox_errorlevel EAT.TXT)
  batch+=("EATMEM.COM $free_kb /N" "${eat_status[@]}")
fi
mapfile -t status_lines < <(dosbox_errorlevel RC.TXT)
batch+=("PLAYER.COM" "${status_lines[@]}" "MODEPROB.COM" "ECHO done>DONE.TXT")
dosbox_batch "${batch[@]}"

dosbox_config "$xms" screen "$DOSBOX_TEST_CYCLES"
if [ "$screenshots" = no ]; then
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
if [ -n "$free_kb" ]; then
  eat=$(dosbox_read "$c/EAT.TXT")
  [ "$eat" = 0 ] || fail "EATMEM.COM $free_kb ended with status '$eat'"
fi
rc=$(dosbox_read "$c/RC.TXT")
[ "$rc" = 0 ] || fail "exit status '$rc', expected 0"
mode=$(dosbox_read "$c/MODE.TXT")
[ "$mode" = 03 ] || fail "video mode '$mode' after the player, expected 03 (text)"
if [ "$case_name" = sample ] && [ "$xms" = true ]; then
  checksums "$c/PLAYER.COM" "$c/GAMERES/VKR.LIB" >"$record"
  echo >>"$record"
fi
elapsed=$((($(date +%s%N) - start) / 1000000))
memory=""
[ -n "$free_kb" ] && memory=", $free_kb KB free (largest block $(dosbox_read "$c/FREE.TXT") bytes)"
[ "$xms" = true ] || memory="$memory, no XMS driver"
printf 'PASS: %s: status 0, text mode afterwards%s, %d.%03d s\n' "$case_name" "$memory" \
  $((elapsed / 1000)) $((elapsed % 1000))

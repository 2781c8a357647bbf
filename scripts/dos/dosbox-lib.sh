# shellcheck shell=bash
# Shell functions for running DOS programs in DOSBox without a screen, sourced by the
# DOSBox tests and scripts/dos/play-dosbox.sh.
#
#   dosbox_require            skips the test (status 77) where dosbox is not installed;
#                             fail MESSAGE ends it with status 1
#   dosbox_begin              a scratch folder in $DOSBOX_WORK (C: is $DOSBOX_WORK/c), its
#                             removal and the end of every process started here on exit
#   dosbox_config XMS OUT [CYCLES]
#                             the configuration: xms=true|false; OUT=window for a window
#                             of its own, anything else for an emulated screen only;
#                             CYCLES, DOSBox's cycles setting (default max, as fast as the
#                             host goes; the tests take a fixed number, which keeps DOSBox
#                             from taking a whole processor while the sample plays)
#   dosbox_batch LINES...     C:\RUN.BAT, which the configuration runs and then leaves DOSBox
#   dosbox_errorlevel FILE    batch lines that append the exit status of the program run
#                             just before them to FILE (one line, the number)
#   dosbox_xvfb               an X server of its own ($DISPLAY), for screenshots and keys
#   dosbox_start              DOSBox in the background ($DOSBOX_PID)
#   dosbox_window             the id of DOSBox's window (waits for it); the two calls below
#                             send to the window in $DOSBOX_WINDOW
#   dosbox_capture            a screenshot through DOSBox (ctrl+F5); prints the PNG's path
#   dosbox_key KEY            a key to DOSBox's window
#   dosbox_wait SECONDS       waits for DOSBox to end; status 1 when it did not
#
# DOSBox writes ~/.dosbox on its first start, so HOME is a folder of the scratch folder.
# DOSBOX_KEEP=1 keeps the scratch folder (its path is printed).

dosbox_log() { echo "[dosbox] $*" >&2; }

# The tests' cycles setting: a machine of fixed speed, four times what the sample needs
# (docs/performance.md), which costs the host a small part of a processor.
# shellcheck disable=SC2034  # used by the scripts that source this one
DOSBOX_TEST_CYCLES="fixed 3000"

# For the DOSBox tests: a failure ends the test with status 1; without dosbox it is
# skipped (status 77).
fail() {
  echo "FAIL: $*"
  exit 1
}
dosbox_require() {
  command -v dosbox >/dev/null || {
    echo "SKIP: dosbox is not installed"
    exit 77
  }
}

dosbox_cleanup() {
  if [ -n "${DOSBOX_PID:-}" ] && kill -0 "$DOSBOX_PID" 2>/dev/null; then
    kill "$DOSBOX_PID" 2>/dev/null
    sleep 0.2
    kill -9 "$DOSBOX_PID" 2>/dev/null
  fi
  if [ -n "${DOSBOX_XVFB_PID:-}" ] && kill -0 "$DOSBOX_XVFB_PID" 2>/dev/null; then
    kill "$DOSBOX_XVFB_PID" 2>/dev/null
  fi
  wait 2>/dev/null
  if [ -n "${DOSBOX_WORK:-}" ]; then
    if [ "${DOSBOX_KEEP:-0}" = 1 ]; then
      dosbox_log "kept $DOSBOX_WORK"
    else
      rm -rf "$DOSBOX_WORK"
    fi
  fi
}

dosbox_begin() {
  DOSBOX_WORK=$(mktemp -d "${TMPDIR:-/tmp}/dosbox.XXXXXXXX")
  mkdir -p "$DOSBOX_WORK/c" "$DOSBOX_WORK/captures" "$DOSBOX_WORK/home"
  trap dosbox_cleanup EXIT
  trap 'exit 130' INT TERM
}

dosbox_config() {
  local xms=$1 out=$2 cycles=${3:-max} sdl
  if [ "$out" = window ]; then
    sdl="fullscreen=false
windowresolution=960x600
output=opengl"
  else
    sdl="output=surface"
  fi
  cat >"$DOSBOX_WORK/dosbox.conf" <<EOF
[sdl]
$sdl
autolock=false
waitonerror=false
[dosbox]
captures=$DOSBOX_WORK/captures
memsize=16
[render]
scaler=$([ "$out" = window ] && echo normal3x || echo none)
aspect=$([ "$out" = window ] && echo true || echo false)
frameskip=0
[cpu]
core=normal
cycles=$cycles
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[dos]
xms=$xms
ems=false
umb=false
keyboardlayout=none
[autoexec]
mount c "$DOSBOX_WORK/c"
c:
call RUN.BAT
exit
EOF
}

dosbox_batch() {
  {
    echo "@ECHO OFF"
    local line
    for line in "$@"; do echo "$line"; done
  } | sed 's/$/\r/' >"$DOSBOX_WORK/c/RUN.BAT"
}

# One IF line per status: DOSBox's ERRORLEVEL test is "at least n". The redirect is >>
# because DOSBox opens a > redirect before it tests the condition.
dosbox_errorlevel() {
  local file=$1 n
  for ((n = 0; n < 255; n++)); do
    echo "IF ERRORLEVEL $n IF NOT ERRORLEVEL $((n + 1)) ECHO $n>>$file"
  done
  echo "IF ERRORLEVEL 255 ECHO 255>>$file"
}

dosbox_xvfb() {
  local fdfile="$DOSBOX_WORK/display" i
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp \
    3>"$fdfile" >"$DOSBOX_WORK/xvfb.log" 2>&1 &
  DOSBOX_XVFB_PID=$!
  for ((i = 0; i < 100; i++)); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  [ -s "$fdfile" ] || { dosbox_log "Xvfb did not start"; return 1; }
  DISPLAY=":$(tr -d '[:space:]' <"$fdfile")"
  export DISPLAY
  unset XAUTHORITY
}

dosbox_start() {
  HOME="$DOSBOX_WORK/home" SDL_AUDIODRIVER=dummy dosbox -conf "$DOSBOX_WORK/dosbox.conf" \
    >"$DOSBOX_WORK/dosbox.log" 2>&1 </dev/null &
  DOSBOX_PID=$!
}

dosbox_window() {
  local i id
  for ((i = 0; i < 200; i++)); do
    id=$(xdotool search --pid "$DOSBOX_PID" 2>/dev/null | tail -n 1)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    kill -0 "$DOSBOX_PID" 2>/dev/null || break
    sleep 0.1
  done
  dosbox_log "no DOSBox window"
  return 1
}

dosbox_key() {
  xdotool key --window "$DOSBOX_WINDOW" "$1" >/dev/null 2>&1
}

# The new PNG is complete once its size stops changing.
dosbox_capture() {
  local before after i file size=-1
  before=$(find "$DOSBOX_WORK/captures" -name '*.png' | wc -l)
  dosbox_key ctrl+F5
  for ((i = 0; i < 100; i++)); do
    after=$(find "$DOSBOX_WORK/captures" -name '*.png' | wc -l)
    [ "$after" -gt "$before" ] && break
    sleep 0.05
  done
  [ "$after" -gt "$before" ] || return 1
  file=$(ls -t "$DOSBOX_WORK/captures"/*.png | head -n 1)
  for ((i = 0; i < 40; i++)); do
    local now
    now=$(stat -c %s "$file")
    [ "$now" = "$size" ] && [ "$now" -gt 0 ] && break
    size=$now
    sleep 0.05
  done
  echo "$file"
}

dosbox_wait() {
  local seconds=$1 i
  for ((i = 0; i < seconds * 10; i++)); do
    kill -0 "$DOSBOX_PID" 2>/dev/null || {
      wait "$DOSBOX_PID" 2>/dev/null
      return 0
    }
    sleep 0.1
  done
  return 1
}

# The first line of a file DOS wrote, without its line end; empty when there is none.
dosbox_read() {
  [ -f "$1" ] && head -n 1 "$1" | tr -d '\r\n '
}

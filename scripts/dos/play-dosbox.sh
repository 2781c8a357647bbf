#!/usr/bin/env bash
# Plays gameres/vkr.lib with the DOS player (build-dos/PLAYER.COM) in a DOSBox window: C:
# is a folder holding PLAYER.COM and GAMERES\VKR.LIB, and the player starts there, as it
# would on a DOS machine. Builds the DOS program first (an up-to-date build costs
# nothing) and installs DOSBox when it is missing. A key ends the player after the last
# frame; DOSBox then closes. Usage: scripts/dos/play-dosbox.sh [--xms=false]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/dos/dosbox-lib.sh"

xms=true
for arg in "$@"; do
  case $arg in
    --xms=true | --xms=false) xms=${arg#--xms=} ;;
    *)
      echo "usage: scripts/dos/play-dosbox.sh [--xms=false]" >&2
      exit 2
      ;;
  esac
done

if ! command -v dosbox >/dev/null; then
  echo "installing dosbox"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q dosbox
fi
[ -n "${DISPLAY:-}" ] || { echo "no X display (DISPLAY is not set)" >&2; exit 1; }
[ -f "$root/gameres/vkr.lib" ] || { echo "no gameres/vkr.lib" >&2; exit 1; }

"$root/scripts/dos/build.sh" >/dev/null

dosbox_begin
mkdir -p "$DOSBOX_WORK/c/GAMERES"
cp "$root/build-dos/PLAYER.COM" "$DOSBOX_WORK/c/"
cp "$root/gameres/vkr.lib" "$DOSBOX_WORK/c/GAMERES/VKR.LIB"
dosbox_batch "PLAYER.COM"
dosbox_config "$xms" window
dosbox_start
wait "$DOSBOX_PID" || true

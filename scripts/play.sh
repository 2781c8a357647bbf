#!/usr/bin/env bash
# Sets up what playing needs (scripts/setup.sh --player: the packages, then a build of the
# player alone) and plays gameres/vkr.lib in a window. Usage: scripts/play.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --player
echo "== playing gameres/vkr.lib (after the last frame a key ends it; Alt+Enter: fullscreen)"
exec build/bin/vgaplayer

#!/usr/bin/env bash
# Sets up (tools/setup.sh) and plays gameres/vkr.lib in a window. Usage: tools/play.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh >/dev/null
exec build/bin/player

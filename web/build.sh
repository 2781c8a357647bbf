#!/usr/bin/env bash
# Builds the web page (the player, the viewer and their files) with emscripten: the `web`
# preset.
#
#   web/build.sh                        build-web/
#   web/build.sh DIR [CMAKE_ARGS...]    DIR, with more settings (-DNAME=VALUE)
#
# Without emscripten's em++ it says so and builds nothing (the browser tests then skip).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v em++ >/dev/null; then
  echo "SKIP: emscripten is not installed (apt-get install emscripten): no web build"
  exit 0
fi
dir=${1:-build-web}
shift $(($# > 0 ? 1 : 0))
mkdir -p "$dir"
# One build of a folder at a time: two at once (two test runs of one build tree) would
# write each other's outputs half-way.
exec 9>"$dir/.build-lock"
flock 9
cmake --preset web -B "$dir" "$@" >/dev/null
cmake --build "$dir"

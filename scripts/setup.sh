#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds the host port.
#
#   scripts/setup.sh           what the player, the tools and every test need (DOSBox, the
#                            fuzz build's clang among them); the `default` preset: build/
#                            with the player, the tools and the tests, warnings as errors
#   scripts/setup.sh --player  what the player needs; the player alone, into build/ (the
#                            `player` preset when build/ is new; a build/ that exists
#                            keeps its settings and only its player is brought up to date)
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "== $*"; }

player=(cmake ninja-build g++ libsdl2-dev libpng-dev)  # libpng: the screenshots
everything=("${player[@]}" pkg-config libgtest-dev
            xvfb xauth xdotool dosbox imagemagick  # the DOS program in DOSBox, screenshots
            libimagequant-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev  # flicmake
            nlohmann-json3-dev                     # flicdump --info --json
            ffmpeg python3-pil                     # the flicmake tests make their clips with them
            clang libclang-rt-14-dev llvm          # the fuzz build (libFuzzer) and its symbolizer
            emscripten chromium firefox-esr python3-websockets  # the web page and its browser tests
            help2man mandoc man-db bash-completion  # the man pages, their lint, completions
            dpkg-dev lintian zip unzip git)         # scripts/release.sh and its tests

case ${1:-} in
  "") packages=("${everything[@]}") ;;
  --player) packages=("${player[@]}") ;;
  *)
    echo "usage: scripts/setup.sh [--player]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  say "installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# npm, for the web build's libraries (web/package.json), unless a node of another source
# brought its own.
if [ -z "${1:-}" ] && ! command -v npm >/dev/null; then
  say "installing npm"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends npm
fi

if [ "${1:-}" = --player ]; then
  if [ -f build/CMakeCache.txt ]; then
    say "building the player in build/ (configured before: its settings are kept)"
    cmake --build build --target vgaplayer
  else
    say "configuring build/ for the player alone"
    cmake --preset player
    say "building the player"
    cmake --build --preset player
  fi
else
  say "configuring build/: the player, the tools and the tests"
  cmake --preset default
  say "building"
  cmake --build --preset default
fi

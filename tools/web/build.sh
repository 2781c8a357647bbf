#!/usr/bin/env bash
# Builds the web page (the player, the viewer and their files) with emscripten.
#
#   tools/web/build.sh              cmake --preset web into build-web/
#   tools/web/build.sh BINARY_DIR   the same project into another folder
#
# Without emscripten's em++ it says so and builds nothing (the browser tests then skip).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
if ! command -v em++ >/dev/null || [ ! -f "$toolchain" ]; then
  echo "SKIP: emscripten is not installed (apt-get install emscripten): no web build"
  exit 0
fi
if [ $# -eq 0 ]; then
  cd "$source_dir"
  cmake --preset web >/dev/null
  cmake --build --preset web
else
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$source_dir" -B "$1" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTARGET_PLATFORM=web -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$1"
fi

#!/usr/bin/env bash
# Builds the DOS programs (PLAYER.COM and the test programs) with the system g++.
#
#   tools/dos/build.sh              cmake --preset dos into build-dos/
#   tools/dos/build.sh BINARY_DIR   the same project into another folder
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -eq 0 ]; then
  cd "$source_dir"
  cmake --preset dos >/dev/null
  cmake --build --preset dos
else
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$source_dir" -B "$1" "${generator[@]}" -DTARGET_PLATFORM=dos \
    -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
  cmake --build "$1"
fi

#!/usr/bin/env bash
# Builds the DOS programs (PLAYER.COM and the test programs) with the system g++: the
# `dos` preset, into its folder or another.
#
#   scripts/dos/build.sh                        build-dos/
#   scripts/dos/build.sh DIR [CMAKE_ARGS...]    DIR, with more settings (-DNAME=VALUE)
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build-dos}
shift $(($# > 0 ? 1 : 0))
cmake --preset dos -B "$dir" "$@" >/dev/null
cmake --build "$dir"

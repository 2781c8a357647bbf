#!/usr/bin/env bash
# Builds the web page if needed (cmake --preset web into build-web/; installs Debian's
# emscripten first when it is missing) and serves build-web/ on 127.0.0.1 only, printing
# the address to open. Usage: web/serve.sh [PORT]   (default 8000; the player is the
# address itself, the viewer its viewer.html)
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v em++ >/dev/null; then
  echo "installing: emscripten"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends emscripten cmake ninja-build python3
fi
web/build.sh
[ -f build-web/player.wasm ] || { echo "no web build in build-web/" >&2; exit 1; }
exec python3 web/serve.py --port "${1:-8000}" build-web

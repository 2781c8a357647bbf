#!/usr/bin/env bash
# Builds the web page if needed (cmake --preset web into build-web/; installs Debian's
# emscripten first when it is missing) and serves build-web/ on 127.0.0.1 only, printing
# the address to open: the player is the address itself, the viewer its viewer.html.
#
#   web/serve.sh [PORT]      PORT: 1 to 65535, default 8000; 0 takes any free one
#   web/serve.sh --help
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: web/serve.sh [PORT]   (default 8000; 0: any free port)"
  echo "Builds build-web/ if needed and serves it on 127.0.0.1: the player at the address,"
  echo "the viewer at its viewer.html."
}

port=8000
case $# in
  0) ;;
  1)
    case $1 in
      -h | --help)
        usage
        exit 0
        ;;
      *[!0-9]* | "")
        echo "web/serve.sh: not a port number: $1" >&2
        usage >&2
        exit 2
        ;;
      *)
        if ((10#$1 > 65535)); then
          echo "web/serve.sh: not a port number: $1 (the largest is 65535)" >&2
          usage >&2
          exit 2
        fi
        port=$((10#$1))
        ;;
    esac
    ;;
  *)
    echo "web/serve.sh: one PORT at most, not: $*" >&2
    usage >&2
    exit 2
    ;;
esac

if ! command -v em++ >/dev/null; then
  echo "installing: emscripten"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends emscripten cmake ninja-build python3
fi
web/build.sh
[ -f build-web/player.wasm ] || { echo "web/serve.sh: no web build in build-web/" >&2; exit 1; }
exec python3 web/serve.py --port "$port" build-web

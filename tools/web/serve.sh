#!/usr/bin/env bash
# Builds the web page if needed (cmake --preset web) and serves build-web/ on 127.0.0.1
# only, printing the address to open. Usage: tools/web/serve.sh [PORT]   (default 8000)
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ ! -f build-web/build.ninja ]; then
  cmake --preset web >/dev/null
fi
cmake --build --preset web
exec python3 tools/web/serve.py --port "${1:-8000}" build-web

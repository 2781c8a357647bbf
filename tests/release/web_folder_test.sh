#!/usr/bin/env bash
# The web folder that scripts/release.sh makes from the web build: the pages, their
# programs, the element's package and the server, and the sample, a gzip copy of each equal
# to it, the version in both pages' footers, a README.txt; then the sample played from the
# folder's own files in Chromium (tests/web/browser_tests.py sample).
#
#   web_folder_test.sh WEB_BUILD HOST_BIN WORK VERSION
#
# Status 77 (skipped) without the web build (emscripten) or chromium.
set -uo pipefail
web=$1 bin=$2 work=$3 version=$4
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() {
  echo "FAIL: $*"
  exit 1
}
[ -f "$web/player.wasm" ] || { echo "SKIP: no web build in $web (emscripten missing?)"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
"$root/scripts/release.sh" --web-build="$web" -o "$work" web >"$work/release.log" 2>&1 ||
  fail "scripts/release.sh web: $(cat "$work/release.log")"
folder=$work/vgaplayer-$version-web
[ -d "$folder" ] || fail "no $folder"
for f in index.html viewer.html vga-page.js vga-page.css player.js player.wasm flic-player.js \
  flic-player.wasm gifenc.esm.js webm-muxer.esm.js package.json serve.py gameres/vkr.lib; do
  [ -f "$folder/$f" ] || fail "no $f"
  [ -f "$folder/$f.gz" ] || fail "no $f.gz"
  gzip -dc "$folder/$f.gz" | cmp -s - "$folder/$f" || fail "$f.gz is not $f"
done
grep -q "application/wasm" "$folder/README.txt" || fail "README.txt says nothing of application/wasm"
cmp -s "$folder/gameres/vkr.lib" "$root/gameres/vkr.lib" || fail "gameres/vkr.lib is not the sample"
for page in index.html viewer.html; do
  grep -q "<footer id=\"version\">vgaplayer $version</footer>" "$folder/$page" ||
    fail "$page's footer has not the version $version"
done
python=/usr/bin/python3
[ -x "$python" ] || python=python3
exec "$python" "$root/tests/web/browser_tests.py" sample "$folder" "$bin" "$root/gameres/vkr.lib"

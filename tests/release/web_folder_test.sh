#!/usr/bin/env bash
# The web folder that scripts/release.sh makes of the working tree as it is
# (tree_commit.sh), built in BUILDS: the pages, their programs and the sample, a gzip
# copy of each equal to it, the version in both pages' footers, a README.txt; then the
# sample played from the folder's own files in Chromium (tests/web/browser_tests.py
# sample).
#
#   web_folder_test.sh BUILDS HOST_BIN WORK VERSION
#
# Status 77 (skipped) without emscripten or chromium.
set -uo pipefail
builds=$1 bin=$2 work=$3 version=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fail() {
  echo "FAIL: $*"
  exit 1
}
command -v em++ >/dev/null || { echo "SKIP: emscripten is not installed"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
commit=$(bash "$here/tree_commit.sh" "$root") || fail "no commit of the tree"
"$root/scripts/release.sh" --commit="$commit" --build-dir="$builds" -o "$work" web \
  >"$work/release.log" 2>&1 ||
  fail "scripts/release.sh web: $(cat "$work/release.log")"
folder=$work/vgaplayer-$version-web
[ -d "$folder" ] || fail "no $folder"
for f in index.html viewer.html vga-page.js vga-page.css player.js player.wasm flic-player.js \
  flic-player.wasm gifenc.esm.js webm-muxer.esm.js package.json serve.py gameres/vkr.lib; do
  [ -f "$folder/$f" ] || fail "no $f"
  [ -f "$folder/$f.gz" ] || fail "no $f.gz"
  gzip -dc "$folder/$f.gz" | cmp -s - "$folder/$f" || fail "$f.gz is not $f"
done
# What the web build made, and nothing of CMake's or Ninja's own.
leftovers=$(cd "$folder" && find . \( -name 'CMake*' -o -name '*.ninja' -o -name '.ninja*' -o -name 'cmake_*' \
  -o -name '*.a' -o -name '.build-lock' \) -print)
[ -z "$leftovers" ] || fail "the folder holds the build's own files: $leftovers"
grep -q "application/wasm" "$folder/README.txt" || fail "README.txt says nothing of application/wasm"
cmp -s "$folder/gameres/vkr.lib" "$root/gameres/vkr.lib" || fail "gameres/vkr.lib is not the sample"
for page in index.html viewer.html; do
  grep -q "<footer id=\"version\">vgaplayer $version</footer>" "$folder/$page" ||
    fail "$page's footer has not the version $version"
done
python=/usr/bin/python3
[ -x "$python" ] || python=python3
exec "$python" "$root/tests/web/browser_tests.py" sample "$folder" "$bin" "$root/gameres/vkr.lib"

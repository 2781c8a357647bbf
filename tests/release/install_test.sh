#!/usr/bin/env bash
# cmake --install of the host build into a DESTDIR, then the installed programs run
# from there, away from the build and the source.
#
#   install_test.sh BUILD_DIR VERSION
#
# The tree must hold exactly the files the install rules name (no test, benchmark or
# helper program), and each of the components player and tools (the release's two
# packages) exactly its own share of them; every program answers --version with VERSION; flicdump --check
# passes the installed sample; vgaplayer plays it under SDL's dummy driver to its last
# frame and ends on a key from VGA_KEYS; flicdump, flicmake and flicview make, check
# and show a small animation from the sample's pictures. Status 77 (skipped) when the
# build has no man pages (help2man was missing when it was configured).
set -euo pipefail
build=$(realpath "$1") version=$2 here=$(cd "$(dirname "$0")" && pwd)
fail() {
  echo "FAIL: $*"
  exit 1
}
[ -d "$build/man" ] || { echo "SKIP: no man pages in $build (help2man missing)"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/install-test.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" ||
  fail "cmake --install failed: $(cat "$work/install.log")"

player="usr/bin/vgaplayer
usr/share/bash-completion/completions/vgaplayer
usr/share/doc/vgaplayer/LICENSE
usr/share/doc/vgaplayer/README.md
usr/share/man/man1/vgaplayer.1
usr/share/vgaplayer/gameres/vkr.lib"
tools="usr/bin/flicdump
usr/bin/flicmake
usr/bin/flicview
usr/share/bash-completion/completions/flicdump
usr/share/bash-completion/completions/flicmake
usr/share/bash-completion/completions/flicview
usr/share/man/man1/flicdump.1
usr/share/man/man1/flicmake.1
usr/share/man/man1/flicview.1"
files() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort); }
got=$(files "$root")
expected=$(printf '%s\n%s\n' "$player" "$tools" | LC_ALL=C sort)
[ "$got" = "$expected" ] || fail "the installed files differ: $(diff <(echo "$expected") <(echo "$got"))"
for component in player tools; do
  DESTDIR=$work/$component cmake --install "$build" --prefix /usr --component $component \
    >>"$work/install.log" || fail "cmake --install --component $component failed"
  got=$(files "$work/$component")
  [ "$got" = "${!component}" ] ||
    fail "the component $component's files differ: $(diff <(echo "${!component}") <(echo "$got"))"
done

bin=$root/usr/bin share=$root/usr/share/vgaplayer
cd "$work"  # neither the build nor the source
for p in vgaplayer flicmake flicdump flicview; do
  out=$(SDL_VIDEODRIVER=dummy "$bin/$p" --version) || fail "$p --version: status $?"
  [ "$out" = "$p $version" ] || fail "$p --version says '$out', not '$p $version'"
done
cmp -s "$share/gameres/vkr.lib" "$here/../../gameres/vkr.lib" ||
  fail "the installed sample is not gameres/vkr.lib"
"$bin/flicdump" --check "$share/gameres/vkr.lib" >"$work/check.txt" ||
  fail "flicdump --check of the installed sample: $(cat "$work/check.txt")"

# The player in the sample's folder, unseen, with a key at 0 ms that ends the wait after
# the last frame: every picture the sample has, then the key and text mode.
(cd "$share" && SDL_VIDEODRIVER=dummy VGA_KEYS=0 VGA_CAPTURE="$work/capture.txt" \
  timeout 120 "$bin/vgaplayer" </dev/null) || fail "vgaplayer: status $?"
shows=$(grep -c ' show ' "$work/capture.txt" || true)
frames=$("$bin/flicdump" "$share/gameres/vkr.lib" | tail -n 1)
last=$("$bin/flicdump" "$share/gameres/vkr.lib" | tail -n 2 | head -n 1 | cut -d' ' -f2)
[ "$frames" = "end 343" ] || fail "flicdump lists the sample as $frames"
[ "$shows" -ge 343 ] || fail "vgaplayer showed $shows pictures of the 343 frames"
tail -n 3 "$work/capture.txt" | cut -d' ' -f2- | tr '\n' '|' | grep -q "^show $last [0-9a-f]*|key|mode 3|$" ||
  fail "vgaplayer did not end on the last frame, a key, text mode: $(tail -n 3 "$work/capture.txt")"

# The tools together: three of the sample's pictures into an animation of its own.
"$bin/flicdump" --png="$work/frames" "$share/gameres/vkr.lib" >/dev/null
mkdir "$work/scene"
cp "$work"/frames/frame000{1,2,3}.png "$work/scene/"
"$bin/flicmake" -q -o "$work/small.flc" "$work/scene" || fail "flicmake: status $?"
[ "$("$bin/flicdump" "$work/small.flc" | tail -n 1)" = "end 3" ] || fail "small.flc has not 3 frames"
SDL_VIDEODRIVER=dummy timeout 60 "$bin/flicview" --once "$work/small.flc" </dev/null ||
  fail "flicview --once small.flc: status $?"
echo "PASS: installed into a DESTDIR, the programs run from there"

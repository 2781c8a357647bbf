#!/usr/bin/env bash
# The DOS release zip that scripts/release.sh makes of the working tree as it is
# (tree_commit.sh), built in BUILDS: the sample, the same PLAYER.COM as the test build's
# DOS_DIR and the version in it, then unpacked as C:\ in DOSBox and played to its last
# picture (tests/dos/player_test.sh zip, which also checks its 8.3 names and DOS line ends).
#
#   dos_zip_test.sh DOS_DIR CHECK BUILDS WORK VERSION
#
# Status 77 (skipped) without zip, unzip, dosbox, Xvfb or xdotool.
set -uo pipefail
dos=$(realpath "$1") check=$2 builds=$3 work=$4 version=$5
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fail() {
  echo "FAIL: $*"
  exit 1
}
for tool in zip unzip; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
commit=$(bash "$here/tree_commit.sh" "$root") || fail "no commit of the tree"
"$root/scripts/release.sh" --commit="$commit" --build-dir="$builds" -o "$work" dos \
  >"$work/release.log" 2>&1 ||
  fail "scripts/release.sh dos: $(cat "$work/release.log")"
zip=$work/vgaplayer-$version-dos.zip
[ -f "$zip" ] || fail "no $zip"
unzip -p "$zip" GAMERES/VKR.LIB | cmp -s - "$root/gameres/vkr.lib" || fail "GAMERES\\VKR.LIB is not the sample"
unzip -p "$zip" PLAYER.COM | cmp -s - "$dos/PLAYER.COM" || fail "PLAYER.COM is not the same as $dos's"
unzip -p "$zip" README.TXT | grep -q "^Version $version"$'\r$' || fail "README.TXT names no version $version"
exec bash "$root/tests/dos/player_test.sh" zip "$dos" "$check" "$zip"

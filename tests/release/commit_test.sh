#!/usr/bin/env bash
# scripts/release.sh in a checkout with changes that are not committed: every part is
# the commit's, none has the changes, and the script says so. The checkout is a clone
# of the working tree as it is (tree_commit.sh) in a folder whose path has spaces, and
# its changes are one byte of the sample, the version in CMakeLists.txt and a new file;
# the parts are the tarball, the packages, the DOS zip and, where emscripten is
# installed, the web folder, built in BUILDS.
#
#   commit_test.sh BUILDS WORK VERSION
set -uo pipefail
builds=$1 work=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fail() {
  echo "FAIL: $*"
  exit 1
}
for tool in dpkg-deb dpkg-shlibdeps help2man zip unzip; do
  command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
arch=$(dpkg --print-architecture)
rm -rf "$work"
mkdir -p "$work"
commit=$(bash "$here/tree_commit.sh" "$root") || fail "no commit of the tree"
clone="$work/a checkout/vgaplayer"
{ git clone -q --shared --no-checkout "$root" "$clone" && git -C "$clone" checkout -q --detach "$commit"; } ||
  fail "no clone of $commit"
git -C "$clone" show "HEAD:gameres/vkr.lib" >"$work/committed.lib"
printf '\xff' | dd of="$clone/gameres/vkr.lib" bs=1 seek=1000 conv=notrunc status=none
cmp -s "$clone/gameres/vkr.lib" "$work/committed.lib" && fail "the sample is unchanged"
sed -i 's/^project(vgaplayer VERSION [0-9.]*/project(vgaplayer VERSION 9.9.9/' "$clone/CMakeLists.txt"
echo "not committed" >"$clone/NEW.txt"

parts=(source deb dos)
command -v em++ >/dev/null && parts+=(web)
out="$work/the release"
"$clone/scripts/release.sh" --build-dir="$builds" -o "$out" "${parts[@]}" >"$work/release.log" 2>&1 ||
  fail "scripts/release.sh ${parts[*]}: $(cat "$work/release.log")"
grep -qx "release: the tree has 3 changed or new files that are not committed: no part has them" \
  "$work/release.log" || fail "nothing said of the changes: $(cat "$work/release.log")"
grep -q 9.9.9 <<<"$(ls "$out")" && fail "a part has the version not committed: $(ls "$out")"

# Where each part has the sample.
tar -xzf "$out/vgaplayer-$version.tar.gz" -O "vgaplayer-$version/gameres/vkr.lib" >"$work/tarball.lib"
grep -q "project(vgaplayer VERSION $version" <(tar -xzf "$out/vgaplayer-$version.tar.gz" -O "vgaplayer-$version/CMakeLists.txt") ||
  fail "the tarball's CMakeLists.txt is not the commit's"
tar -tzf "$out/vgaplayer-$version.tar.gz" | grep -q NEW.txt && fail "the tarball has the new file"
dpkg-deb --fsys-tarfile "$out/vgaplayer_${version}_$arch.deb" | tar -xO ./usr/share/vgaplayer/gameres/vkr.lib >"$work/deb.lib"
unzip -p "$out/vgaplayer-$version-dos.zip" GAMERES/VKR.LIB >"$work/zip.lib"
samples=(tarball deb zip)
if [ -d "$out/vgaplayer-$version-web" ]; then
  cp "$out/vgaplayer-$version-web/gameres/vkr.lib" "$work/web.lib"
  samples+=(web)
fi
for s in "${samples[@]}"; do
  cmp -s "$work/$s.lib" "$work/committed.lib" || fail "the $s part's sample is not the committed one"
done
echo "PASS: ${parts[*]} of the commit in \"$clone\" with 3 changes not committed: none in any part (${samples[*]})"

#!/usr/bin/env bash
# The source tarball that scripts/release.sh makes: the files git tracks at HEAD under
# vgaplayer-VERSION/, nothing else, and enough to build the player from it alone (the
# player preset's settings: no tools, no tests).
#
#   source_test.sh WORK VERSION
#
# Status 77 (skipped) outside a git checkout.
set -uo pipefail
work=$1 version=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() {
  echo "FAIL: $*"
  exit 1
}
git -C "$root" rev-parse --git-dir >/dev/null 2>&1 || { echo "SKIP: not a git checkout"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
"$root/scripts/release.sh" -o "$work" source >"$work/release.log" 2>&1 ||
  fail "scripts/release.sh source: $(cat "$work/release.log")"
tarball=$work/vgaplayer-$version.tar.gz
[ -f "$tarball" ] || fail "no $tarball"
listed=$(tar -tzf "$tarball" | grep -v '/$' | LC_ALL=C sort)
tracked=$(git -C "$root" ls-tree -r --name-only HEAD | sed "s|^|vgaplayer-$version/|" | LC_ALL=C sort)
[ "$listed" = "$tracked" ] || fail "the tarball's files differ from HEAD's: $(diff <(echo "$tracked") <(echo "$listed") | head -20)"

tar -xzf "$tarball" -C "$work"
source=$work/vgaplayer-$version
cmake -S "$source" -B "$work/build" -G Ninja -DBUILD_TOOLS=OFF -DBUILD_TESTING=OFF \
  >"$work/configure.log" 2>&1 || fail "configure: $(tail -n 20 "$work/configure.log")"
cmake --build "$work/build" --target vgaplayer --parallel 2 >"$work/build.log" 2>&1 ||
  fail "build: $(tail -n 20 "$work/build.log")"
[ "$("$work/build/bin/vgaplayer" --version)" = "vgaplayer $version" ] ||
  fail "the player built from the tarball says $("$work/build/bin/vgaplayer" --version)"
rm -rf "$work/build" "$source"
echo "PASS: $(basename "$tarball"): HEAD's $(echo "$tracked" | wc -l) files; the player builds from it"

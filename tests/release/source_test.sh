#!/usr/bin/env bash
# The source tarball that scripts/release.sh makes of the working tree as it is
# (tree_commit.sh): that commit's files under vgaplayer-VERSION/, nothing else, and
# enough to build the player and its man page from it alone (the player preset's
# settings: no tools, no tests), unpacked in a folder whose path has spaces.
#
#   source_test.sh WORK VERSION
#
# Status 77 (skipped) outside a git checkout.
set -uo pipefail
work=$1 version=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fail() {
  echo "FAIL: $*"
  exit 1
}
git -C "$root" rev-parse --git-dir >/dev/null 2>&1 || { echo "SKIP: not a git checkout"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
commit=$(bash "$here/tree_commit.sh" "$root") || fail "no commit of the tree"
"$root/scripts/release.sh" --commit="$commit" -o "$work" source >"$work/release.log" 2>&1 ||
  fail "scripts/release.sh source: $(cat "$work/release.log")"
tarball=$work/vgaplayer-$version.tar.gz
[ -f "$tarball" ] || fail "no $tarball"
listed=$(tar -tzf "$tarball" | grep -v '/$' | LC_ALL=C sort)
tracked=$(git -C "$root" ls-tree -r --name-only "$commit" | sed "s|^|vgaplayer-$version/|" | LC_ALL=C sort)
[ "$listed" = "$tracked" ] || fail "the tarball's files differ from the commit's: $(diff <(echo "$tracked") <(echo "$listed") | head -20)"

unpacked="$work/a folder with spaces"
mkdir -p "$unpacked"
tar -xzf "$tarball" -C "$unpacked"
source=$unpacked/vgaplayer-$version
build="$unpacked/the build"
cmake -S "$source" -B "$build" -G Ninja -DBUILD_TOOLS=OFF -DBUILD_TESTING=OFF \
  >"$work/configure.log" 2>&1 || fail "configure: $(tail -n 20 "$work/configure.log")"
targets=(vgaplayer)
command -v help2man >/dev/null && targets+=(manpages)
cmake --build "$build" --target "${targets[@]}" --parallel 2 >"$work/build.log" 2>&1 ||
  fail "build: $(tail -n 20 "$work/build.log")"
[ "$("$build/bin/vgaplayer" --version)" = "vgaplayer $version" ] ||
  fail "the player built from the tarball says $("$build/bin/vgaplayer" --version)"
if command -v help2man >/dev/null; then
  grep -q '^\.SH "\?EXIT STATUS' "$build/man/vgaplayer.1" || fail "no man page of vgaplayer made"
fi
rm -rf "$unpacked"
echo "PASS: $(basename "$tarball"): the commit's $(echo "$tracked" | wc -l) files; the player ${targets[*]} build from it in \"$unpacked\""

#!/usr/bin/env bash
# scripts/release.sh on full file systems: no part is left half-made under its name, a
# part made before stays as it was, and one line names the part that failed.
#
#   failures_test.sh BUILDS WORK VERSION
#
# Each part (of the working tree as it is, tree_commit.sh, built in BUILDS) is made once
# into a normal folder, for its size. Then, for each, into a file system (tmpfs) with
# room for three quarters of it (of its first package), holding a small part of the same name made before:
# status 1, the last line "release: PART: ... No space left on device", and the folder
# as it was (the part before whole, nothing else left). Then the DOS zip with its work folder (TMPDIR) on a file system
# with room for what goes into the zip but not for the zip: zip's failure in one line
# naming the DOS zip, and nothing in the output folder. Temporaries that a release
# stopped by force left in the output folder are removed by the next (and a folder it
# had moved aside goes back first).
#
# Root only (mount), in a mount namespace of its own so that no mount outlives it;
# status 77 (skipped) otherwise. The web folder only where emscripten is installed.
set -uo pipefail
builds=$1 work=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fail() {
  echo "FAIL: $*"
  exit 1
}
skip() {
  echo "SKIP: $*"
  exit 77
}
if [ -z "${RELEASE_FAILURES_NAMESPACE:-}" ]; then
  [ "$(id -u)" = 0 ] || skip "mounting a small file system needs root"
  unshare --mount --propagation private true 2>/dev/null || skip "no mount namespace (unshare --mount)"
  RELEASE_FAILURES_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
for tool in dpkg-deb dpkg-shlibdeps help2man zip unzip; do
  command -v $tool >/dev/null || skip "$tool is not installed"
done
arch=$(dpkg --print-architecture)
rm -rf "$work"
mkdir -p "$work"
commit=$(bash "$here/tree_commit.sh" "$root") || fail "no commit of the tree"
release() { "$root/scripts/release.sh" --commit="$commit" --build-dir="$builds" "$@"; }

# part|what the failure names|its files
cases=(
  "source|the source tarball|vgaplayer-$version.tar.gz"
  "deb|the package vgaplayer|vgaplayer_${version}_$arch.deb vgaplayer-tools_${version}_$arch.deb"
  "dos|the DOS zip|vgaplayer-$version-dos.zip"
)
command -v em++ >/dev/null && cases+=("web|the web folder|vgaplayer-$version-web")
parts=()
for c in "${cases[@]}"; do parts+=("${c%%|*}"); done

# The reference, into a folder where a release stopped by force left temporaries: a
# half-written tarball, and the web folder moved aside with no new one in its place.
ref=$work/reference
mkdir -p "$ref/.vgaplayer-$version.tar.gz.Ab3dEf/vgaplayer-$version.tar.gz" \
  "$ref/.vgaplayer-$version-web.Gh5jKl/.replaced"
release -o "$ref" "${parts[@]}" >"$work/reference.log" 2>&1 ||
  fail "scripts/release.sh ${parts[*]}: $(cat "$work/reference.log")"
leftovers=$(cd "$ref" && find . -maxdepth 1 -name '.*.??????')
[ -z "$leftovers" ] || fail "temporaries of a stopped release left: $leftovers"

# The pages of tmpfs that FILES... take.
pages() { find "$@" -type f -printf '%s\n' | awk '{ n += int(($1 + 4095) / 4096) } END { print n + 0 }'; }
for c in "${cases[@]}"; do
  IFS='|' read -r part name files <<<"$c"
  read -ra files <<<"$files"
  n=$(pages "$ref/${files[0]}") # the first made
  full=$work/full-$part
  mkdir -p "$full"
  mount -t tmpfs -o size=$((n * 3 / 4 * 4))k tmpfs "$full" || skip "mount -t tmpfs failed"
  # The release before, a small one (a folder for a folder).
  for f in "${files[@]}"; do
    if [ -d "$ref/$f" ]; then
      mkdir "$full/$f" && echo "the release before" >"$full/$f/index.html"
    else
      echo "the release before" >"$full/$f"
    fi
  done
  cp -a "$full" "$work/before-$part"
  release -o "$full" "$part" >"$work/$part.log" 2>&1
  status=$?
  [ "$status" = 1 ] || fail "$part without room for it: status $status: $(cat "$work/$part.log")"
  last=$(tail -n 1 "$work/$part.log")
  [[ $last == "release: $name: "*"No space left on device" ]] || fail "$part: the last line is \"$last\""
  [ "$(grep -c '^release: ' "$work/$part.log")" = 1 ] ||
    fail "$part: more than one line of failure: $(cat "$work/$part.log")"
  diff -r "$work/before-$part" "$full" >/dev/null ||
    fail "$part: the folder is not as it was: $(diff -r "$work/before-$part" "$full" 2>&1 | head -n 5)"
  umount "$full"
  echo "$part: without room for it ($n pages), the release before kept and one line: $last"
done

# The work folder full: zip itself fails.
tmp=$work/tmp
mkdir -p "$tmp" "$work/out"
stage=$(pages "$ref/vgaplayer-$version-dos.zip")
inputs=$(pages "$root/gameres/vkr.lib" "$builds/dos/PLAYER.COM" "$root/packaging/dos/README.TXT")
((stage > 3)) || fail "the zip is too small for this case"
mount -t tmpfs -o size=$(((inputs + 3) * 4))k tmpfs "$tmp" || skip "mount -t tmpfs failed"
TMPDIR=$tmp release -o "$work/out" dos >"$work/zip.log" 2>&1
status=$?
[ "$status" = 1 ] || fail "the DOS zip in a full work folder: status $status: $(cat "$work/zip.log")"
last=$(tail -n 1 "$work/zip.log")
[[ $last == "release: the DOS zip: zip ended with status 14 (error writing it: No space left on device)" ]] ||
  fail "the DOS zip in a full work folder: the last line is \"$last\""
[ -z "$(ls -A "$work/out")" ] || fail "the DOS zip in a full work folder left $(ls -A "$work/out")"
[ -z "$(ls -A "$tmp")" ] || fail "the DOS zip in a full work folder left in TMPDIR $(ls -A "$tmp")"
umount "$tmp"
echo "PASS: ${parts[*]}: nothing half-made, the old parts kept, one line each; $last"

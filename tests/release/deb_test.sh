#!/usr/bin/env bash
# The .deb that scripts/release.sh makes from the host build.
#
#   deb_test.sh make BUILD_DIR WORK VERSION
#       Makes WORK/vgaplayer_VERSION_ARCH.deb: its control fields, its files in
#       Debian's forms (compressed man pages and changelog, copyright, no other licence
#       file), then lintian: no error and no warning (status 77 after the rest where
#       lintian is not installed).
#   deb_test.sh dpkg BUILD_DIR WORK VERSION
#       dpkg -i of that package, the installed programs run, dpkg -r: nothing of it left.
#       Root only (status 77 otherwise), and only where no vgaplayer package is
#       installed already (status 77 too: this test does not replace one).
set -uo pipefail
mode=$1 build=$(realpath "$2") work=$3 version=$4
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() {
  echo "FAIL: $*"
  exit 1
}
skip() {
  echo "SKIP: $*"
  exit 77
}
command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"
arch=$(dpkg --print-architecture)
deb=$work/vgaplayer_${version}_${arch}.deb

if [ "$mode" = make ]; then
  command -v dpkg-shlibdeps >/dev/null || skip "dpkg-dev is not installed"
  [ -d "$build/man" ] || skip "no man pages in $build (help2man missing)"
  rm -rf "$work"
  mkdir -p "$work"
  "$root/scripts/release.sh" --host-build="$build" -o "$work" deb >"$work/release.log" 2>&1 ||
    fail "scripts/release.sh deb: $(cat "$work/release.log")"
  [ -f "$deb" ] || fail "no $deb"
  field() { dpkg-deb --field "$deb" "$1"; }
  [ "$(field Package)" = vgaplayer ] || fail "Package: $(field Package)"
  [ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
  [ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
  for lib in libsdl2-2.0-0 libpng16-16 libavformat libimagequant0 libc6; do
    field Depends | grep -q "$lib" || fail "Depends has no $lib: $(field Depends)"
  done
  files=$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v '/$' | LC_ALL=C sort)
  expected="./usr/bin/flicdump
./usr/bin/flicmake
./usr/bin/flicview
./usr/bin/vgaplayer
./usr/share/bash-completion/completions/flicdump
./usr/share/bash-completion/completions/flicmake
./usr/share/bash-completion/completions/flicview
./usr/share/bash-completion/completions/vgaplayer
./usr/share/doc/vgaplayer/README.md
./usr/share/doc/vgaplayer/changelog.gz
./usr/share/doc/vgaplayer/copyright
./usr/share/man/man1/flicdump.1.gz
./usr/share/man/man1/flicmake.1.gz
./usr/share/man/man1/flicview.1.gz
./usr/share/man/man1/vgaplayer.1.gz
./usr/share/vgaplayer/gameres/vkr.lib"
  [ "$files" = "$expected" ] || fail "the package's files differ: $(diff <(echo "$expected") <(echo "$files"))"
  dpkg-deb --contents "$deb" | awk '{print $2}' | grep -qv '^root/root$' &&
    fail "files not owned by root in the package"
  command -v lintian >/dev/null || skip "lintian is not installed (the rest passed)"
  lintian "$deb" >"$work/lintian.txt" 2>&1
  if grep -E '^[EW]: ' "$work/lintian.txt"; then fail "lintian: $(cat "$work/lintian.txt")"; fi
  echo "PASS: $(basename "$deb"); lintian: $(grep -c '^[A-Z]: ' "$work/lintian.txt") tags, none an error or warning"
  exit 0
fi

[ "$(id -u)" = 0 ] || skip "dpkg -i needs root"
[ -f "$deb" ] || fail "no $deb (release.deb makes it)"
dpkg-query -W -f='${Status}' vgaplayer 2>/dev/null | grep -q "install ok installed" &&
  skip "a vgaplayer package is installed already; this test does not replace it"
removed=0
trap '[ "$removed" = 1 ] || dpkg --purge vgaplayer >/dev/null 2>&1' EXIT
DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >"$work/dpkg.log" 2>&1 ||
  fail "dpkg -i: $(cat "$work/dpkg.log")"
[ "$(/usr/bin/vgaplayer --version)" = "vgaplayer $version" ] || fail "vgaplayer --version"
/usr/bin/flicdump --check /usr/share/vgaplayer/gameres/vkr.lib >/dev/null ||
  fail "flicdump --check of the installed sample"
listed=$(dpkg -L vgaplayer)
# man finds the page (unless this machine's dpkg leaves man pages out: path-exclude).
if grep -qx /usr/share/man/man1/flicdump.1.gz <<<"$listed"; then
  [ "$(man -w flicdump 2>/dev/null)" = /usr/share/man/man1/flicdump.1.gz ] ||
    fail "man -w flicdump: $(man -w flicdump 2>&1)"
fi
dpkg -r vgaplayer >>"$work/dpkg.log" 2>&1 || fail "dpkg -r: $(cat "$work/dpkg.log")"
removed=1
dpkg-query -W -f='${Status}' vgaplayer 2>/dev/null | grep -q "install ok installed" &&
  fail "still installed after dpkg -r"
while read -r path; do
  [ -d "$path" ] || [ ! -e "$path" ] || fail "$path is left after dpkg -r"
done <<<"$listed"
echo "PASS: dpkg -i, the programs, dpkg -r"

#!/usr/bin/env bash
# The two .deb packages that scripts/release.sh makes, of the working tree as it is
# (tree_commit.sh), built in BUILDS.
#
#   deb_test.sh make BUILDS WORK VERSION
#       Makes WORK/vgaplayer_VERSION_ARCH.deb and vgaplayer-tools_VERSION_ARCH.deb: their
#       control fields (the player's Depends without FFmpeg's libraries or
#       libimagequant), each one's files in Debian's forms (compressed man pages and
#       changelog, copyright, no other licence file), no file in both, then lintian: no
#       error and no warning (status 77 after the rest where lintian is not installed).
#   deb_test.sh dpkg BUILDS WORK VERSION
#       What the player's package brings onto a new Debian system (apt-get --simulate
#       against the smallest one, minimal_debian.py): none of FFmpeg's libraries, where
#       the tools' package brings them. Then dpkg -i of each package alone, its programs
#       run, dpkg -r: nothing of it left; and both together (no file of one in the other).
#       Root only (status 77 otherwise), and only where neither package is installed
#       already (status 77 too: this test replaces none).
set -uo pipefail
mode=$1 builds=$2 work=$3 version=$4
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
command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"
arch=$(dpkg --print-architecture)
player=$work/vgaplayer_${version}_${arch}.deb
tools=$work/vgaplayer-tools_${version}_${arch}.deb
# FFmpeg's libraries and libimagequant, and what they alone bring (their codecs).
heavy='^(libav|libsw|libimagequant|libpostproc|libx26|libvpx|libdav1d|libcodec2|libzmq|libbluray)'
# The packages a .deb's Depends names, one a line.
names() { dpkg-deb --field "$1" Depends | tr ',|' '\n' | awk '{print $1}'; }

if [ "$mode" = make ]; then
  command -v dpkg-shlibdeps >/dev/null || skip "dpkg-dev is not installed"
  command -v help2man >/dev/null || skip "help2man is not installed"
  rm -rf "$work"
  mkdir -p "$work"
  commit=$(bash "$here/tree_commit.sh" "$root") || fail "no commit of the tree"
  "$root/scripts/release.sh" --commit="$commit" --build-dir="$builds" -o "$work" deb \
    >"$work/release.log" 2>&1 || fail "scripts/release.sh deb: $(cat "$work/release.log")"
  for deb in "$player" "$tools"; do
    [ -f "$deb" ] || fail "no $deb"
    [ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "$deb: Version $(dpkg-deb --field "$deb" Version)"
    [ "$(dpkg-deb --field "$deb" Architecture)" = "$arch" ] || fail "$deb: Architecture"
    dpkg-deb --contents "$deb" | awk '{print $2}' | grep -qv '^root/root$' &&
      fail "files not owned by root in $deb"
  done
  # name, what its Depends must have, its files.
  cases=(
    "vgaplayer|libsdl2 libpng libc6|
./usr/bin/vgaplayer
./usr/share/bash-completion/completions/vgaplayer
./usr/share/doc/vgaplayer/README.md
./usr/share/doc/vgaplayer/changelog.gz
./usr/share/doc/vgaplayer/copyright
./usr/share/man/man1/vgaplayer.1.gz
./usr/share/vgaplayer/gameres/vkr.lib"
    "vgaplayer-tools|libavformat libavcodec libswscale libimagequant libsdl2 libc6|
./usr/bin/flicdump
./usr/bin/flicmake
./usr/bin/flicview
./usr/share/bash-completion/completions/flicdump
./usr/share/bash-completion/completions/flicmake
./usr/share/bash-completion/completions/flicview
./usr/share/doc/vgaplayer-tools/README.md
./usr/share/doc/vgaplayer-tools/changelog.gz
./usr/share/doc/vgaplayer-tools/copyright
./usr/share/man/man1/flicdump.1.gz
./usr/share/man/man1/flicmake.1.gz
./usr/share/man/man1/flicview.1.gz"
  )
  for c in "${cases[@]}"; do
    IFS='|' read -r name has _ <<<"$c"
    expected=${c#*|*|$'\n'}
    deb=$work/${name}_${version}_${arch}.deb
    [ "$(dpkg-deb --field "$deb" Package)" = "$name" ] || fail "Package: $(dpkg-deb --field "$deb" Package)"
    for lib in $has; do
      names "$deb" | grep -q "^$lib" || fail "$name's Depends has no $lib: $(dpkg-deb --field "$deb" Depends)"
    done
    files=$(dpkg-deb --contents "$deb" | awk '{print $6}' | grep -v '/$' | LC_ALL=C sort)
    [ "$files" = "$expected" ] ||
      fail "$name's files differ: $(diff <(echo "$expected") <(echo "$files"))"
  done
  # The player without the tools' libraries; the tools without the player.
  bad=$(names "$player" | grep -E "$heavy|^vgaplayer-tools$" | tr '\n' ' ')
  [ -z "$bad" ] || fail "the player's package depends on $bad"
  names "$tools" | grep -qx vgaplayer && fail "the tools' package depends on the player's"
  command -v lintian >/dev/null || skip "lintian is not installed (the rest passed)"
  lintian "$player" "$tools" >"$work/lintian.txt" 2>&1
  if grep -E '^[EW]: ' "$work/lintian.txt"; then fail "lintian: $(cat "$work/lintian.txt")"; fi
  echo "PASS: $(basename "$player"), $(basename "$tools"); lintian: $(grep -c '^[A-Z]: ' "$work/lintian.txt") tags, none an error or warning"
  exit 0
fi

[ "$(id -u)" = 0 ] || skip "dpkg -i needs root"
for deb in "$player" "$tools"; do [ -f "$deb" ] || fail "no $deb (release.deb makes it)"; done
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for p in vgaplayer vgaplayer-tools; do
  installed $p && skip "a $p package is installed already; this test does not replace it"
done

# What each package brings onto the smallest Debian system: apt's own answer.
if python3 "$here/minimal_debian.py" "$work/minimal-status" >"$work/minimal.log" 2>&1; then
  for deb in "$player" "$tools"; do
    apt-get --simulate -o Dir::State::status="$work/minimal-status" -o APT::Install-Recommends=true \
      install "$deb" >"$deb.simulated" 2>&1 || fail "apt-get --simulate install $deb: $(tail -n 5 "$deb.simulated")"
  done
  brought=$(awk '/^Inst / {print $2}' "$player.simulated")
  heavy_ones=$(grep -E "$heavy" <<<"$brought" | tr '\n' ' ')
  [ -z "$heavy_ones" ] || fail "the player's package brings $heavy_ones"
  grep -Eq '^Inst libavcodec' "$tools.simulated" ||
    fail "apt brings no libavcodec for the tools' package: the simulation shows nothing"
  echo "onto a new system: the player's package brings $(grep -c . <<<"$brought") packages, the tools' $(grep -c '^Inst ' "$tools.simulated")"
else
  echo "($(cat "$work/minimal.log"): not simulated on a new system)"
fi

removed=1
trap '[ "$removed" = 1 ] || dpkg --purge vgaplayer vgaplayer-tools >/dev/null 2>&1' EXIT
# install PACKAGE...: dpkg -i of those .debs (apt's front end kept out of it).
install() {
  removed=0
  DEBIAN_FRONTEND=noninteractive dpkg -i "$@" >"$work/dpkg.log" 2>&1 ||
    fail "dpkg -i $*: $(cat "$work/dpkg.log")"
}
# remove NAME...: dpkg -r, then nothing of theirs is left.
remove() {
  local listed path
  listed=$(dpkg -L "$@")
  dpkg -r "$@" >>"$work/dpkg.log" 2>&1 || fail "dpkg -r $*: $(cat "$work/dpkg.log")"
  for p in "$@"; do installed "$p" && fail "$p still installed after dpkg -r"; done
  while read -r path; do
    [ -d "$path" ] || [ ! -e "$path" ] || fail "$path is left after dpkg -r $*"
  done <<<"$listed"
  removed=1
}
# man finds the page (unless this machine's dpkg leaves man pages out: path-exclude).
man_finds() {
  dpkg -L "$2" | grep -qx "/usr/share/man/man1/$1.1.gz" || return 0
  [ "$(man -w "$1" 2>/dev/null)" = "/usr/share/man/man1/$1.1.gz" ] || fail "man -w $1: $(man -w "$1" 2>&1)"
}

install "$player"
[ "$(/usr/bin/vgaplayer --version)" = "vgaplayer $version" ] || fail "vgaplayer --version"
cmp -s /usr/share/vgaplayer/gameres/vkr.lib "$root/gameres/vkr.lib" || fail "the installed sample"
[ ! -e /usr/bin/flicdump ] || fail "the player's package installs flicdump"
man_finds vgaplayer vgaplayer
remove vgaplayer

install "$tools"
for p in flicmake flicdump flicview; do
  [ "$(SDL_VIDEODRIVER=dummy "/usr/bin/$p" --version)" = "$p $version" ] || fail "$p --version"
done
/usr/bin/flicdump --check "$root/gameres/vkr.lib" >/dev/null || fail "flicdump --check, the player's package not installed"
[ ! -e /usr/bin/vgaplayer ] || fail "the tools' package installs vgaplayer"
man_finds flicdump vgaplayer-tools
remove vgaplayer-tools

install "$player" "$tools"
remove vgaplayer vgaplayer-tools
echo "PASS: dpkg -i and dpkg -r of each package alone and of both"

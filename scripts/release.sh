#!/usr/bin/env bash
# Makes the release of a commit (HEAD unless told), every part of it by default, into dist/:
#
#   vgaplayer_VERSION_ARCH.deb        the player (SDL2 and libpng) with its sample, its
#                                     man page and completion, in Debian's forms
#   vgaplayer-tools_VERSION_ARCH.deb  flicmake, flicdump and flicview (FFmpeg's
#                                     libraries, libimagequant) with theirs; it needs
#                                     nothing of the player's package. lintian's
#                                     findings on both are printed where it is installed
#   vgaplayer-VERSION.tar.gz          the source: the files git tracks, as committed
#   vgaplayer-VERSION-dos.zip         PLAYER.COM, GAMERES\VKR.LIB and README.TXT (DOS line
#                                     ends, 8.3 names) for a DOS machine or DOSBox
#   vgaplayer-VERSION-web/            what the web build makes (the player's and the
#                                     viewer's pages and their programs, the sample) with
#                                     packaging/web's files, and gzip copies, for any
#                                     static web server
#
# Usage: scripts/release.sh [OPTIONS] [deb|source|dos|web]...
#   -o, --output=DIR     where to write them (default dist/)
#   --commit=REV         the commit to release (default HEAD)
#   --build-dir=DIR      where the commit's files are unpacked and built (default
#                        build-release/); kept for the next release of the same commit,
#                        emptied for another
#   -h, --help
#
# Every part is made from the commit alone: the tarball is `git archive` of it, and the
# programs are built from those same files (the .deb's with Debian's build flags), never
# from the working tree or a build of it. Changes that are not committed are in no part;
# the script says so when the tree has some.
#
# Each part is made and checked in a work folder (gzip -t, dpkg-deb reading each package
# through, unzip -t, the web folder's files and their copies), copied into the output
# folder under a temporary name beside its own and compared, and only then renamed: a
# part that cannot be made or written leaves what was there before as it was, and the
# script ends on one line naming that part and the reason (status 1).
#
# The version is the commit's (its CMakeLists.txt); every date in the parts is the
# commit's (SOURCE_DATE_EPOCH, unless it is set), so that the same commit gives the same
# files. The packages' maintainer is DEBFULLNAME <DEBEMAIL> when those are set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() { sed -n 's/^# \{0,1\}//; /^Usage:/,/^$/p' "$0" | sed '/^$/d'; }
# The part being made, named in the last line when the script fails.
part=""
said=""
die() {
  echo "release: $*" >&2
  said=1
  exit 1
}
say() { echo "== $*" >&2; }

out=dist commit=HEAD builds=build-release parts=()
while (($#)); do
  case $1 in
    -o | --output) out=${2:?}; shift ;;
    --output=*) out=${1#*=} ;;
    --commit) commit=${2:?}; shift ;;
    --commit=*) commit=${1#*=} ;;
    --build-dir) builds=${2:?}; shift ;;
    --build-dir=*) builds=${1#*=} ;;
    -h | --help) usage; exit 0 ;;
    deb | source | dos | web) parts+=("$1") ;;
    *) echo "release: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
  shift
done
((${#parts[@]})) || parts=(deb source dos web)
want() { [[ " ${parts[*]} " == *" $1 "* ]]; }
need() {
  command -v "$1" >/dev/null || die "$1 is missing (apt-get install $2; scripts/setup.sh installs it)"
}

need git git
git rev-parse --git-dir >/dev/null 2>&1 || die "the release is made from a git checkout"
sha=$(git rev-parse --verify --quiet --end-of-options "$commit^{commit}") || die "no commit $commit"
version=$(git show "$sha:CMakeLists.txt" | sed -n 's/^project(vgaplayer VERSION \([0-9.]*\).*/\1/p')
[ -n "$version" ] || die "no project version in the CMakeLists.txt of $commit"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$sha")
fi
export SOURCE_DATE_EPOCH
say "the release of $version, commit $(git rev-parse --short "$sha")"
if [ "$sha" = "$(git rev-parse HEAD)" ]; then
  changed=$(git status --porcelain | wc -l)
  ((changed == 0)) ||
    echo "release: the tree has $changed changed or new files that are not committed: no part has them" >&2
fi

mkdir -p "$out" || die "cannot make the output folder $out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/release.XXXXXXXX")
exec 8<"$out"
flock 8 # one release at a time into an output folder
temps=() # the temporary names in $out, removed at the end
# While an old folder is moved aside to make room for its new one: where it is, and its
# own place, where it goes back if the script is stopped in between.
aside="" aside_of=""
cleanup() {
  local status=$?
  # A command that failed on its own (set -e) has said why; this names the part.
  if ((status != 0)) && [ -z "$said" ]; then
    echo "release: ${part:-the release}: failed (status $status)" >&2
  fi
  if [ -n "$aside" ] && [ -e "$aside" ] && [ ! -e "$aside_of" ]; then
    mv -T "$aside" "$aside_of" 2>/dev/null || true
  fi
  ((${#temps[@]} == 0)) || rm -rf "${temps[@]}"
  rm -rf "$work"
}
trap cleanup EXIT
for signal in INT TERM HUP; do
  # shellcheck disable=SC2064 # the signal's name now
  trap "said=1; echo 'release: stopped by SIG$signal: nothing half-made is left' >&2; exit 1" $signal
done
made=()

# The reason in a tool's last line of complaint ("cp: error writing 'x': No space left
# on device" gives "No space left on device"), or the whole line.
reason() {
  local line
  line=$(printf '%s\n' "$1" | sed '/^$/d' | tail -n 1)
  [ -n "$line" ] || line="status $2"
  echo "${line##*: }"
}

# place PART MADE: puts MADE (a file or a folder, complete and checked) into $out under
# its own name: copied beside it under a temporary name (.NAME.XXXXXX), compared with
# MADE, then renamed over it (a folder: the old one moved aside first, and removed after).
# Fails with PART's name and the reason, leaving $out as it was. What a release stopped
# by force (SIGKILL, a power cut) left under such a name is removed first, and an old
# folder it had moved aside goes back (no other release is writing into $out: the lock).
place() {
  local part=$1 made_one=$2 name dest tmp err stale
  name=$(basename "$made_one")
  dest=$out/$name
  for stale in "$out/.$name".??????; do
    [ -d "$stale" ] || continue
    [ -e "$dest" ] || [ ! -e "$stale/.replaced" ] || mv -T "$stale/.replaced" "$dest"
    rm -rf "$stale"
  done
  tmp=$(mktemp -d "$out/.$name.XXXXXX" 2>&1) ||
    die "$part: cannot write into $out: $(reason "$tmp" 1)"
  temps+=("$tmp")
  err=$(cp -R --preserve=mode,timestamps "$made_one" "$tmp/$name" 2>&1) ||
    die "$part: cannot write $dest: $(reason "$err" $?)"
  # On the disk (as far as the file system says) before it takes the name.
  err=$(find "$tmp/$name" -type f -exec sync {} + 2>&1) ||
    die "$part: cannot write $dest: $(reason "$err" $?)"
  diff -r "$made_one" "$tmp/$name" >/dev/null 2>&1 ||
    die "$part: the copy in $out differs from what was made"
  if [ -d "$dest" ] && [ ! -L "$dest" ]; then
    aside=$tmp/.replaced aside_of=$dest
    mv -T "$dest" "$aside" || die "$part: cannot move the old $dest aside"
    if ! err=$(mv -T "$tmp/$name" "$dest" 2>&1); then
      mv -T "$aside" "$dest"
      die "$part: cannot rename it to $dest: $(reason "$err" 1)"
    fi
    aside="" aside_of=""
  else
    err=$(mv -T -f "$tmp/$name" "$dest" 2>&1) ||
      die "$part: cannot rename it to $dest: $(reason "$err" 1)"
  fi
  rm -rf "$tmp"
  made+=("$dest")
}

# The tree's files with the release's date, so that archives of the same commit agree.
stamp() { find "$@" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }

# run LOG WHAT COMMAND...: COMMAND's output into LOG; on failure the end of LOG, then WHAT
# failed.
run() {
  local log=$1 what=$2
  shift 2
  "$@" >"$log" 2>&1 || {
    tail -n 30 "$log" >&2
    die "$what failed (all of it in $log)"
  }
}

# ---- the commit's files, and the builds of them
mkdir -p "$builds" || die "cannot make the build folder $builds"
builds=$(cd "$builds" && pwd)
case $builds/ in "$out"/*) die "the build folder $builds is inside the output folder $out" ;; esac
case $out/ in "$builds"/*) die "the output folder $out is inside the build folder $builds" ;; esac
src=$builds/source
# The commit's files in $src, for the builds: unpacked once for each commit, the folder
# emptied first (its builds were of another).
unpack() {
  part="the build folder"
  exec 9<"$builds"
  flock 9 # one release at a time in a build folder
  [ "$(cat "$builds/.release-commit" 2>/dev/null)" != "$sha" ] || return 0
  if [ -n "$(ls -A "$builds")" ] && [ ! -f "$builds/.release-commit" ]; then
    # A folder of something else is not emptied; the host build that this script made
    # there before it built from the commit is.
    grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$builds/CMakeCache.txt" 2>/dev/null ||
      die "$builds holds files of something else than a release: give another --build-dir"
  fi
  find "$builds" -mindepth 1 -delete
  mkdir "$src"
  git archive --format=tar "$sha" | tar -x -C "$src" || die "cannot unpack $commit into $src"
  echo "$sha" >"$builds/.release-commit"
}
if want deb || want dos || want web; then unpack; fi

host=$builds/host
build_host() {
  part="the host build"
  need help2man help2man
  say "the host build, with Debian's build flags ($host/)"
  if [ ! -f "$host/CMakeCache.txt" ]; then
    # Debian's build flags, with every hardening, as a Debian package is built (for this
    # build alone: the DOS and web builds have flags of their own).
    # Run in the build folder, whose path they map to "." (-ffile-prefix-map: the same
    # programs from any build folder; dpkg-buildflags leaves that out for a path with a
    # space).
    local flags=(dpkg-buildflags --get) cxxflags ldflags
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    cxxflags="$(cd "$builds" && "${flags[@]}" CPPFLAGS) $(cd "$builds" && "${flags[@]}" CXXFLAGS)" # CMake reads no CPPFLAGS
    ldflags=$(cd "$builds" && "${flags[@]}" LDFLAGS)
    unset DEB_BUILD_MAINT_OPTIONS
    run "$builds/host-configure.log" "configuring the host build" \
      env CXXFLAGS="$cxxflags" LDFLAGS="$ldflags" \
      cmake -S "$src" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr
  fi
  # What is installed (not the benchmarks).
  run "$builds/host.log" "the host build" \
    cmake --build "$host" --target vgaplayer flicmake flicdump flicview manpages
}

# ---- the Debian packages
# make_package NAME COMPONENT: debian/NAME/ under $work/package, from the host build's
# install component, in Debian's forms, with its DEBIAN/ folder but for the control file.
make_package() {
  local name=$1 component=$2
  part="the package $name"
  local stage=$work/package/debian/$name
  DESTDIR=$stage cmake --install "$host" --prefix /usr --component "$component" >/dev/null ||
    die "the package $name: cmake --install --component $component failed"
  ls "$stage"/usr/bin/* >/dev/null 2>&1 || die "the package $name: no program in the install"
  # Stripped as dh_strip strips programs.
  strip --remove-section=.comment --remove-section=.note "$stage"/usr/bin/*
  ls "$stage"/usr/share/man/man1/*.1 >/dev/null 2>&1 ||
    die "the package $name: the install has no man pages"
  # Debian's forms: man pages and the changelog compressed, the licence in copyright
  # (the GPL's text is in /usr/share/common-licenses). Each package has its own folder
  # in /usr/share/doc, with the README: it tells of the player and the tools alike.
  gzip -9n "$stage"/usr/share/man/man1/*.1
  local doc=$stage/usr/share/doc/$name
  mkdir -p "$doc"
  rm -f "$doc/LICENSE"
  cp "$src/README.md" "$doc/README.md"
  sed "s/@VERSION@/$version/g; s/@YEARS@/$years/" "$src/packaging/debian/copyright" >"$doc/copyright"
  sed "s/@VERSION@/$version/g; s/@MAINTAINER@/$maintainer/; s/@DATE@/$date/" \
    "$src/packaging/debian/changelog" | gzip -9n >"$doc/changelog.gz"
  find "$stage" -type d -exec chmod 755 {} +
  find "$stage" -type f -exec chmod 644 {} +
  chmod 755 "$stage"/usr/bin/*
  mkdir -p "$stage/DEBIAN"
}

# finish_package NAME: its control file (the libraries its programs need, as
# dpkg-shlibdeps finds them), md5sums and dates, then the .deb in $work/debs, read
# through by dpkg-deb.
finish_package() {
  local name=$1 stage=$work/package/debian/$1 programs=() p depends size deb err
  part="the package $name"
  for p in "$stage"/usr/bin/*; do programs+=("-edebian/$name/usr/bin/${p##*/}"); done
  err=$(cd "$work/package" && dpkg-shlibdeps -O "${programs[@]}" 2>&1) ||
    die "the package $name: dpkg-shlibdeps: $(reason "$err" 1)"
  depends=$(sed -n 's/^shlibs:Depends=//p' <<<"$err")
  [ -n "$depends" ] || die "the package $name: dpkg-shlibdeps found no libraries"
  size=$(du -sk --apparent-size "$stage/usr" | cut -f1)
  awk -v name="$name" '/^Package: / { keep = ($2 == name) } keep' "$src/packaging/debian/control" |
    sed '/^$/d; '"s/@VERSION@/$version/; s/@ARCH@/$arch/; s/@MAINTAINER@/$maintainer/;
         s/@INSTALLED_SIZE@/$size/; s/@DEPENDS@/$depends/" >"$stage/DEBIAN/control"
  grep -q "^Package: $name\$" "$stage/DEBIAN/control" ||
    die "the package $name: packaging/debian/control has no Package: $name"
  (cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) \
    >"$stage/DEBIAN/md5sums"
  chmod 644 "$stage"/DEBIAN/*
  stamp "$stage"
  deb=$work/debs/${name}_${version}_${arch}.deb
  mkdir -p "$work/debs"
  err=$(dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" 2>&1 >/dev/null) ||
    die "the package $name: dpkg-deb --build: $(reason "$err" 1)"
  { dpkg-deb --info "$deb" && dpkg-deb --contents "$deb"; } >/dev/null 2>&1 ||
    die "the package $name: dpkg-deb cannot read it through"
}

if want deb; then
  need dpkg-deb dpkg
  need dpkg-shlibdeps dpkg-dev
  build_host
  say "the .deb packages"
  part="the packages"
  arch=$(dpkg --print-architecture)
  maintainer="${DEBFULLNAME:-vgaplayer developers} <${DEBEMAIL:-vgaplayer@users.noreply.invalid}>"
  date=$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")
  first=$(git log --max-parents=0 --format=%cd --date=format:%Y "$sha" | sort | sed -n 1p)
  last=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y)
  years=${first:-$last}
  [ "$years" = "$last" ] || years="$years-$last"
  make_package vgaplayer player
  make_package vgaplayer-tools tools
  # dpkg-shlibdeps reads a debian/control that names the packages.
  printf 'Source: vgaplayer\n\nPackage: vgaplayer\nArchitecture: any\n\nPackage: vgaplayer-tools\nArchitecture: any\n' \
    >"$work/package/debian/control"
  for name in vgaplayer vgaplayer-tools; do
    finish_package "$name"
    place "the package $name" "$work/debs/${name}_${version}_${arch}.deb"
  done
  if command -v lintian >/dev/null; then
    say "lintian"
    lintian --display-info "$work"/debs/*.deb >&2 || true
  fi
fi

# ---- the source tarball
if want source; then
  say "the source tarball"
  part="the source tarball"
  tarball=$work/vgaplayer-$version.tar.gz
  git archive --format=tar --prefix="vgaplayer-$version/" "$sha" | gzip -9n >"$tarball" ||
    die "the source tarball: git archive of $commit failed"
  { gzip -t "$tarball" && tar -tzf "$tarball"; } >/dev/null 2>&1 ||
    die "the source tarball: it does not read through"
  place "the source tarball" "$tarball"
fi

# ---- the DOS zip
if want dos; then
  need zip zip
  need unzip unzip
  dos=$builds/dos
  part="the DOS build"
  say "the DOS build ($dos/)"
  run "$builds/dos.log" "the DOS build" "$src/scripts/dos/build.sh" "$dos"
  [ -f "$dos/PLAYER.COM" ] || die "the DOS build made no PLAYER.COM"
  say "the DOS zip"
  part="the DOS zip"
  stage=$work/dos
  mkdir -p "$stage/GAMERES"
  cp "$dos/PLAYER.COM" "$stage/PLAYER.COM"
  cp "$src/gameres/vkr.lib" "$stage/GAMERES/VKR.LIB"
  sed "s/@VERSION@/$version/g; s/\$/\r/" "$src/packaging/dos/README.TXT" >"$stage/README.TXT"
  stamp "$stage"
  zipfile=$work/vgaplayer-$version-dos.zip
  status=0
  # zip's complaints kept in memory: the work folder may be what is full.
  err=$(cd "$stage" && zip -q -X -k "$zipfile" PLAYER.COM README.TXT GAMERES GAMERES/VKR.LIB 2>&1) ||
    status=$?
  if ((status)); then
    # zip's own words for its statuses, and the system's reason where it gives one.
    case $status in
      14) why="error writing it" ;;
      15) why="cannot create it" ;;
      18) why="cannot read a file to put in it" ;;
      *) why="" ;;
    esac
    io=$(sed -n 's/^zip I\/O error: //p' <<<"$err" | head -n 1)
    [ -z "$io" ] || why="${why:+$why: }$io"
    [ -n "$why" ] || why=$(reason "$err" "$status")
    die "the DOS zip: zip ended with status $status ($why)"
  fi
  unzip -tq "$zipfile" >/dev/null 2>&1 || die "the DOS zip: unzip -t finds it broken"
  place "the DOS zip" "$zipfile"
fi

# ---- the web folder
# What the web build made: the files of the site as it lists them (site.txt), or else its
# files without CMake's and Ninja's own (and the folders of CMake's subprojects, which hold
# the libraries).
web_outputs() {
  if [ -f "$1/site.txt" ]; then
    grep -v '^$' "$1/site.txt" | LC_ALL=C sort
    return
  fi
  (cd "$1" && find . -mindepth 1 \
    \( -type d \( -name CMakeFiles -o -exec test -e '{}/cmake_install.cmake' \; \) -prune \) -o \
    \( -type f ! -name CMakeCache.txt ! -name cmake_install.cmake ! -name '*.ninja' \
    ! -name '.ninja_*' ! -name .build-lock ! -name CTestTestfile.cmake \
    ! -name compile_commands.json ! -name '*.a' -print \) | sed 's|^\./||' | LC_ALL=C sort)
}
if want web; then
  need em++ emscripten
  web=$builds/web
  part="the web build"
  say "the web build ($web/)"
  run "$builds/web.log" "the web build" "$src/web/build.sh" "$web"
  say "the web folder"
  part="the web folder"
  folder=$work/web/vgaplayer-$version-web
  mkdir -p "$folder"
  mapfile -t files < <(web_outputs "$web")
  for f in index.html viewer.html player.js player.wasm flic-player.js flic-player.wasm gameres/vkr.lib; do
    [ -f "$web/$f" ] || die "the web folder: the web build made no $f"
  done
  for f in "${files[@]}"; do
    mkdir -p "$folder/$(dirname "$f")"
    cp "$web/$f" "$folder/$f"
  done
  # Served as they are, and compressed for servers that send the .gz copies.
  for f in "${files[@]}"; do gzip -9nk "$folder/$f"; done
  # packaging/web's files (the README, ...): the version in those of text.
  (cd "$src/packaging/web" && find . -type f | sed 's|^\./||') | while read -r f; do
    mkdir -p "$folder/$(dirname "$f")"
    if grep -Iq . "$src/packaging/web/$f"; then
      sed "s/@VERSION@/$version/g" "$src/packaging/web/$f" >"$folder/$f"
    else
      cp "$src/packaging/web/$f" "$folder/$f"
    fi
  done
  find "$folder" -type d -exec chmod 755 {} +
  find "$folder" -type f -exec chmod 644 {} +
  for f in "${files[@]}"; do
    gzip -dc "$folder/$f.gz" 2>/dev/null | cmp -s - "$folder/$f" ||
      die "the web folder: $f.gz is not $f"
  done
  stamp "$folder"
  place "the web folder" "$folder"
fi

for m in "${made[@]}"; do echo "$m"; done

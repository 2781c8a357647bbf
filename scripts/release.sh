#!/usr/bin/env bash
# Makes the release of the checkout, every part of it by default, into dist/:
#
#   vgaplayer_VERSION_ARCH.deb    the host player and the tools, from the install rules
#                                 (cmake --install), in Debian's forms; lintian's
#                                 findings are printed where lintian is installed
#   vgaplayer-VERSION.tar.gz      the source: the files git tracks, as committed at HEAD
#   vgaplayer-VERSION-dos.zip     PLAYER.COM, GAMERES\VKR.LIB and README.TXT (DOS line
#                                 ends, 8.3 names) for a DOS machine or DOSBox
#   vgaplayer-VERSION-web/        the player's and the viewer's pages for any static web
#                                 server, with gzip copies and a README.txt
#
# Usage: scripts/release.sh [OPTIONS] [deb|source|dos|web]...
#   -o, --output=DIR       where to write them (default dist/)
#   --host-build=DIR       the host build to install from, already built (default: the
#                          build-release/ folder, configured here for /usr with Debian's
#                          build flags and no tests, and built)
#   --dos-build=DIR        the DOS build with PLAYER.COM, already built (default:
#                          build-dos/, built here by scripts/dos/build.sh)
#   --web-build=DIR        the web build, already built (default: build-web/, built here
#                          by web/build.sh)
#   -h, --help
#
# The version is the project's (CMakeLists.txt); every date in the parts is the last
# commit's (SOURCE_DATE_EPOCH, unless it is set), so that the same commit gives the same
# files. The .deb's maintainer is DEBFULLNAME <DEBEMAIL> when those are set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() { sed -n 's/^# \{0,1\}//; /^Usage:/,/^$/p' "$0" | sed '/^$/d'; }
die() {
  echo "release: $*" >&2
  exit 1
}
say() { echo "== $*" >&2; }

out=dist host="" dos="" web="" parts=()
while (($#)); do
  case $1 in
    -o | --output) out=${2:?}; shift ;;
    --output=*) out=${1#*=} ;;
    --host-build) host=${2:?}; shift ;;
    --host-build=*) host=${1#*=} ;;
    --dos-build) dos=${2:?}; shift ;;
    --dos-build=*) dos=${1#*=} ;;
    --web-build) web=${2:?}; shift ;;
    --web-build=*) web=${1#*=} ;;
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

version=$(sed -n 's/^project(vgaplayer VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || die "no project version in CMakeLists.txt"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/release.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
made=()

# The tree's files with the release's date, so that archives of the same commit agree.
stamp() { find "$@" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }

# ---- the .deb
if want deb; then
  need dpkg-deb dpkg
  need dpkg-shlibdeps dpkg-dev
  if [ -z "$host" ]; then
    host=build-release
    say "the host build for the package ($host/)"
    if [ ! -f "$host/CMakeCache.txt" ]; then
      # Debian's build flags, with every hardening, as a Debian package is built (for
      # this configuration alone: the DOS and web builds have flags of their own).
      (
        eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
        export CXXFLAGS="$CPPFLAGS $CXXFLAGS"  # CMake reads no CPPFLAGS
        cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
          -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
      )
    fi
    # What is installed (not the benchmarks).
    cmake --build "$host" --target vgaplayer flicmake flicdump flicview manpages >&2
  fi
  [ -f "$host/CMakeCache.txt" ] || die "$host is no CMake build"
  say "the .deb"
  # The package's tree where dpkg-shlibdeps looks for it: debian/PACKAGE.
  stage=$work/package/debian/vgaplayer
  DESTDIR=$stage cmake --install "$host" --prefix /usr >/dev/null
  [ -x "$stage/usr/bin/vgaplayer" ] || die "the install from $host has no vgaplayer"
  # Stripped as dh_strip strips programs.
  strip --remove-section=.comment --remove-section=.note "$stage"/usr/bin/*
  ls "$stage"/usr/share/man/man1/*.1 >/dev/null 2>&1 ||
    die "the install from $host has no man pages (help2man missing when it was configured?)"
  doc=$stage/usr/share/doc/vgaplayer
  # Debian's forms: man pages and the changelog compressed, the licence in copyright
  # (the GPL's text is in /usr/share/common-licenses).
  gzip -9n "$stage"/usr/share/man/man1/*.1
  rm "$doc/LICENSE"
  maintainer="${DEBFULLNAME:-vgaplayer developers} <${DEBEMAIL:-vgaplayer@users.noreply.invalid}>"
  date=$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")
  first=$(git log --max-parents=0 --format=%cd --date=format:%Y 2>/dev/null | sort | sed -n 1p)
  last=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y)
  years=${first:-$last}
  [ "$years" = "$last" ] || years="$years-$last"
  sed "s/@VERSION@/$version/g; s/@YEARS@/$years/" packaging/debian/copyright >"$doc/copyright"
  sed "s/@VERSION@/$version/g; s/@MAINTAINER@/$maintainer/; s/@DATE@/$date/" \
    packaging/debian/changelog | gzip -9n >"$doc/changelog.gz"
  find "$stage" -type d -exec chmod 755 {} +
  find "$stage" -type f -exec chmod 644 {} +
  chmod 755 "$stage"/usr/bin/*
  # The libraries the programs need, as dpkg-shlibdeps finds them (it wants a
  # debian/control to read, and the package's DEBIAN folder).
  mkdir -p "$stage/DEBIAN"
  printf 'Source: vgaplayer\n\nPackage: vgaplayer\nArchitecture: any\n' \
    >"$work/package/debian/control"
  programs=()
  for p in "$stage"/usr/bin/*; do programs+=("-edebian/vgaplayer/usr/bin/${p##*/}"); done
  depends=$(cd "$work/package" && dpkg-shlibdeps -O "${programs[@]}" |
    sed -n 's/^shlibs:Depends=//p')
  [ -n "$depends" ] || die "dpkg-shlibdeps found no libraries"
  arch=$(dpkg --print-architecture)
  size=$(du -sk --apparent-size "$stage/usr" | cut -f1)
  sed "s/@VERSION@/$version/; s/@ARCH@/$arch/; s/@MAINTAINER@/$maintainer/;
       s/@INSTALLED_SIZE@/$size/; s/@DEPENDS@/$depends/" packaging/debian/control \
    >"$stage/DEBIAN/control"
  (cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) \
    >"$stage/DEBIAN/md5sums"
  chmod 644 "$stage"/DEBIAN/*
  stamp "$stage"
  deb=$out/vgaplayer_${version}_${arch}.deb
  dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
  made+=("$deb")
  if command -v lintian >/dev/null; then
    say "lintian $(basename "$deb")"
    lintian --display-info "$deb" >&2 || true
  fi
fi

# ---- the source tarball
if want source; then
  need git git
  git rev-parse --git-dir >/dev/null 2>&1 || die "the source tarball needs a git checkout"
  say "the source tarball (HEAD, $(git rev-parse --short HEAD))"
  [ -z "$(git status --porcelain --untracked-files=no)" ] ||
    echo "release: the tree has changes that are not committed: they are not in it" >&2
  tarball=$out/vgaplayer-$version.tar.gz
  git archive --format=tar --prefix="vgaplayer-$version/" HEAD | gzip -9n >"$tarball"
  made+=("$tarball")
fi

# ---- the DOS zip
if want dos; then
  need zip zip
  if [ -z "$dos" ]; then
    dos=build-dos
    say "the DOS build ($dos/)"
    scripts/dos/build.sh "$dos" >/dev/null
  fi
  [ -f "$dos/PLAYER.COM" ] || die "no $dos/PLAYER.COM"
  say "the DOS zip"
  stage=$work/dos
  mkdir -p "$stage/GAMERES"
  cp "$dos/PLAYER.COM" "$stage/PLAYER.COM"
  cp gameres/vkr.lib "$stage/GAMERES/VKR.LIB"
  sed "s/@VERSION@/$version/g; s/\$/\r/" packaging/dos/README.TXT >"$stage/README.TXT"
  stamp "$stage"
  zipfile=$out/vgaplayer-$version-dos.zip
  rm -f "$zipfile"
  (cd "$stage" && zip -q -X -k "$zipfile" PLAYER.COM README.TXT GAMERES GAMERES/VKR.LIB)
  made+=("$zipfile")
fi

# ---- the web folder
if want web; then
  if [ -z "$web" ]; then
    web=build-web
    need em++ emscripten
    say "the web build ($web/)"
    web/build.sh "$web" >/dev/null
  fi
  [ -f "$web/player.wasm" ] || die "no web build in $web"
  say "the web folder"
  folder=$out/vgaplayer-$version-web
  rm -rf "$folder"
  # The site's files, as the web build lists them.
  [ -f "$web/site.txt" ] || die "no site.txt in $web (a web build of an older checkout?)"
  while IFS= read -r f; do
    [ -n "$f" ] || continue
    mkdir -p "$folder/$(dirname "$f")"
    cp "$web/$f" "$folder/$f"
  done <"$web/site.txt"
  sed "s/@VERSION@/$version/g" packaging/web/README.txt >"$folder/README.txt"
  find "$folder" -type f -exec chmod 644 {} +
  find "$folder" -type f ! -name README.txt ! -name '*.gz' -exec gzip -9nk {} +
  stamp "$folder"
  made+=("$folder")
fi

for m in "${made[@]}"; do echo "$m"; done

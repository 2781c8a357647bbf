#!/usr/bin/env bash
# The man pages of the build (made by help2man from each program's --help): the
# sections a reader looks for, and no finding of mandoc's lint (warnings and errors) or
# of groff through man --warnings (as lintian runs it).
#
#   manpages_test.sh MAN_DIR
#
# Status 77 (skipped) without the pages (help2man missing) or without mandoc.
set -uo pipefail
dir=$1
fail() {
  echo "FAIL: $*"
  exit 1
}
[ -d "$dir" ] || { echo "SKIP: no man pages in $dir (help2man missing)"; exit 77; }
command -v mandoc >/dev/null || { echo "SKIP: mandoc is not installed"; exit 77; }

for page in vgaplayer flicmake flicdump flicview; do
  file=$dir/$page.1
  [ -f "$file" ] || fail "no page $file"
  sections="NAME SYNOPSIS DESCRIPTION OPTIONS EXIT_STATUS ENVIRONMENT EXAMPLES SEE_ALSO"
  for s in $sections; do
    grep -Eq "^\.SH \"?${s//_/ }\"?$" "$file" || fail "$page.1 has no ${s//_/ } section"
  done
  lint=$(mandoc -Tlint -Wwarning "$file" 2>&1)
  [ -z "$lint" ] || fail "mandoc -Tlint $page.1: $lint"
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings $page.1: $warnings"
done
echo "PASS: four man pages, lint clean"

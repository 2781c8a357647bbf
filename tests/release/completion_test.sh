#!/usr/bin/env bash
# The bash completion of the four programs, as bash-completion runs it: the options come
# from each program's --help (with "=" after a long option that takes a value), values
# of the kind its --help names (folders for DIR, the words of a list), and operands of
# the kinds the program takes.
#
#   completion_test.sh BIN_DIR COMPLETION
#
# Status 77 (skipped) without bash-completion.
set -uo pipefail
bin=$(realpath "$1") completion=$(realpath "$2")
helpers=/usr/share/bash-completion/bash_completion
[ -f "$helpers" ] || { echo "SKIP: bash-completion is not installed"; exit 77; }
# shellcheck source=/dev/null
source "$helpers"
# shellcheck source=/dev/null
source "$completion"
export PATH=$bin:$PATH SDL_VIDEODRIVER=dummy

work=$(mktemp -d "${TMPDIR:-/tmp}/completion-test.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir folder
touch clip.mp4 anim.GIF still.png a.flc b.FLI vkr.lib notes.txt

failed=0
# expect WORDS... -- COMPLETIONS...: the completions of the last word of WORDS, in order.
expect() {
  local words=() want=()
  while [ "$1" != -- ]; do words+=("$1"); shift; done
  shift
  want=("$@")
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMP_LINE="${words[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _vgaplayer_complete "${words[0]}" "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
  local wanted
  wanted=$(printf '%s\n' "${want[@]}" | LC_ALL=C sort | tr '\n' ' ')
  if [ "$got" != "$wanted" ]; then
    echo "FAIL: '${words[*]}': [$got], not [$wanted]"
    failed=1
  fi
}

expect flicdump --ch -- --check
expect flicdump --p -- --png=
expect flicdump --png= -- folder
expect flicdump --png "" -- folder
expect flicdump -p "" -- folder
expect flicdump "" -- a.flc b.FLI vkr.lib folder
expect flicview --l -- --loop
expect flicview "" -- a.flc b.FLI vkr.lib folder
expect vgaplayer - -- -h --help --version
expect flicmake "" -- clip.mp4 anim.GIF still.png a.flc b.FLI folder
expect flicmake --scale "" -- fit fill none
expect flicmake --scale=f -- fit fill
expect flicmake -o "" -- clip.mp4 anim.GIF still.png a.flc b.FLI vkr.lib notes.txt folder
expect flicmake --ou -- --output=
expect flicmake -j "" --
[ "$failed" = 0 ] || exit 1
echo "PASS: completions"

#!/usr/bin/env bash
# Prints a commit of the working tree as it is (its changes and new files, as `git add -A`
# would take them, .gitignore kept), for the release tests: scripts/release.sh makes the
# release of a commit, and the tests are of the tree. HEAD itself when the tree has no
# change. The commit has HEAD's date and a fixed author, so the same tree gives the same
# commit (and scripts/release.sh reuses its builds of it); it is on no branch, and the
# checkout's index and files are left as they are.
#
#   tree_commit.sh [REPO]
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"
index=$(mktemp "${TMPDIR:-/tmp}/tree-index.XXXXXXXX")
trap 'rm -f "$index"' EXIT
cp "$(git rev-parse --git-path index)" "$index" 2>/dev/null || rm -f "$index"
GIT_INDEX_FILE=$index git add -A
tree=$(GIT_INDEX_FILE=$index git write-tree)
if [ "$tree" = "$(git rev-parse 'HEAD^{tree}')" ]; then
  git rev-parse HEAD
  exit 0
fi
date=$(git log -1 --format=%cI HEAD)
GIT_AUTHOR_NAME="release tests" GIT_AUTHOR_EMAIL=tests@invalid GIT_AUTHOR_DATE=$date \
  GIT_COMMITTER_NAME="release tests" GIT_COMMITTER_EMAIL=tests@invalid GIT_COMMITTER_DATE=$date \
  git commit-tree -p HEAD -m "the working tree" "$tree"

#!/bin/sh
# Makes the upstream tarball quillox-VERSION.tar.gz in DIR (build-dist/ by
# default) with git archive: the files git tracks, as committed, plus the
# uncommitted changes to them when there are any (git stash create, which
# changes nothing in the work tree); never untracked files or builds. The
# Debian packaging (debian/) is not part of the upstream tarball: the
# source package carries it beside the tarball.
#
#     sh tools/make-dist.sh [DIR]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-build-dist}
version=$(sed -n 's/^project(quillox VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
[ -n "$version" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
git -C "$here" rev-parse --git-dir >/dev/null 2>&1 ||
    { echo "make dist needs the sources' git repository" >&2; exit 1; }
tree=$(git -C "$here" stash create)
if [ -n "$tree" ]; then
    echo "Note: the tarball holds the uncommitted changes of the work tree." >&2
else
    tree=HEAD
fi
mkdir -p "$out"
tarball="$out/quillox-$version.tar.gz"
git -C "$here" archive --format=tar --prefix="quillox-$version/" "$tree" -- . ':(exclude)debian' | gzip -n -9 >"$tarball.tmp"
mv -f "$tarball.tmp" "$tarball"
echo "$tarball"

#!/usr/bin/env bash
# Makes the source release of the commit checked out,
# scheda-<version>.tar.xz: the commit's tracked files and nothing else, in
# a folder scheda-<version>/, owned by root, 0644 (0755 for what git keeps
# executable), every one with the commit's time. The same commit gives the
# same bytes from any clone, wherever it is and whoever owns it. Only the
# release commit of the version, the one whose subject starts "Release
# <version>:", has the release's name: any later commit's tarball is
# scheda-<version>-<N>-g<hash>.tar.xz, N commits after that release, of
# the commit whose hash starts so (7 digits), as git describe names it,
# so that one name has one set of bytes. A history without that release
# commit, as a shallow clone may be, makes none.
# Usage: bash packaging/dist.sh [FOLDER]
# The tarball goes into FOLDER, build/ of the sources unless given, and its
# path is printed.
set -euo pipefail
sources=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck source=version.sh
. "$sources/packaging/version.sh"
version=$(project_version "$sources") || { echo "dist.sh: CMakeLists.txt names no version" >&2; exit 1; }
command -v xz >/dev/null || { echo "dist.sh: xz is not installed (xz-utils)" >&2; exit 1; }
command -v git >/dev/null || { echo "dist.sh: git is not installed" >&2; exit 1; }
# The checkout may belong to another user, which git otherwise refuses.
git=(git -c safe.directory="$sources" -c tar.umask=022 -C "$sources")
"${git[@]}" rev-parse --verify -q HEAD >/dev/null ||
  { echo "dist.sh: $sources is not a git checkout with a commit" >&2; exit 1; }
[ -z "$("${git[@]}" status --porcelain --untracked-files=no)" ] ||
  echo "dist.sh: warning: the tarball holds the last commit, not the changes in the working tree" >&2

# The newest commit of the history whose subject starts so; awk reads to
# the end, as stopping would leave git writing into a closed pipe.
release=$("${git[@]}" log --format='%H %s' HEAD | awk -v subject="Release $version:" '
  !found && index(substr($0, length($1) + 2), subject) == 1 { print $1; found = 1 }')
[ -n "$release" ] || {
  echo "dist.sh: no commit of this history is the release of $version (\"Release $version: ...\"), as in a shallow clone" >&2
  exit 1
}
hash=$("${git[@]}" rev-parse HEAD)
if [ "$release" = "$hash" ]; then
  name=$version
else
  name=$version-$("${git[@]}" rev-list --count "$release..HEAD")-g${hash:0:7}
fi

folder=${1:-$sources/build}
mkdir -p "$folder"
tarball=$(cd "$folder" && pwd)/scheda-$name.tar.xz
# One xz thread: the output of several depends on their number.
"${git[@]}" archive --format=tar --prefix="scheda-$name/" HEAD |
  xz -9 -T1 >"$tarball.part"
mv "$tarball.part" "$tarball"
echo "$tarball"

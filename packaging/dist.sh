#!/usr/bin/env bash
# Makes the source release of the commit checked out,
# scheda-<version>.tar.xz: the commit's tracked files and nothing else, in
# a folder scheda-<version>/, owned by root, 0644 (0755 for what git keeps
# executable), every one with the commit's time. The same commit gives the
# same bytes from any clone, wherever it is and whoever owns it. Only the
# release commit of the version, the one whose subject starts "Release
# <version>:", has the release's name: any other commit's tarball is
# scheda-<version>+git<YYYYMMDD>.<hash>.tar.xz, the day of the commit in
# UTC and the first 7 digits of its hash, a name that sorts after the
# release's and before the next's, so that one name has one set of bytes.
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

case $("${git[@]}" log -1 --format=%s HEAD) in
  "Release $version:"*) name=$version ;;
  *)
    day=$(TZ=UTC "${git[@]}" log -1 --date=format-local:%Y%m%d --format=%cd HEAD)
    hash=$("${git[@]}" rev-parse HEAD)
    name=$version+git$day.${hash:0:7}
    ;;
esac

folder=${1:-$sources/build}
mkdir -p "$folder"
tarball=$(cd "$folder" && pwd)/scheda-$name.tar.xz
# One xz thread: the output of several depends on their number.
"${git[@]}" archive --format=tar --prefix="scheda-$name/" HEAD |
  xz -9 -T1 >"$tarball.part"
mv "$tarball.part" "$tarball"
echo "$tarball"

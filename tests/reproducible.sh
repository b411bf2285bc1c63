#!/usr/bin/env bash
# Checks that the package FILE (.deb or .rpm), made by the package
# workflow in a build of these sources, comes out byte for byte the same
# from the same commit built elsewhere:
#   clone              a clone in another folder;
#   umask              a clone built under umask 0002, whose package is
#                      also lintian-clean;
#   other_owner        a clone owned by another user (needs root);
#   tmpfs              a clone on a tmpfs, whose folders have other sizes
#                      than on a disk, and one on the build tree's disk,
#                      whose file system types must differ (needs root,
#                      for a mount namespace);
#   inside_repository  a clone inside an unrelated git repository, whose
#                      last commit has another time;
#   tarball            the source tarball, the same from two clones,
#                      unpacked where there is no git: the README's two
#                      commands work there, and it packages the same bytes;
#   tarball_name       dist.sh names the tarball after the release only on
#                      the release commit, and as later than it otherwise.
# Usage: reproducible.sh KIND FILE
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
sources=$(cd "$(dirname "$0")/.." && pwd)
kind=$1
package=$2

# The package preset makes both packages; the generator of this one.
preset=package
case $package in
  *.rpm) generator=RPM ;;
  *) generator=DEB ;;
esac

# Packages the sources in the folder $1 as that workflow does, and compares
# the package with the reference.
package_in() {
  (cd "$1" && cmake --preset "$preset" -DSCHEDA_PACKAGE_CHECKS=OFF \
    -DSCHEDA_RPM_CHECKS=OFF -DBUILD_TESTING=OFF >/dev/null &&
    cmake --build --preset "$preset" >/dev/null &&
    cpack --preset "$preset" -G "$generator" >/dev/null)
  local other
  other=$1/build/$preset/$(basename "$package")
  [ -f "$other" ] || fail "$kind: no $(basename "$package") was made"
  same "$package" "$other" "$kind: the package differs from $package"
}

# The README's two commands in the unpacked tarball $1, and the package
# made there. Exported, for the mount namespace that hides git.
in_unpacked() {
  cd "$1"
  cmake --preset release >/dev/null && cmake --build --preset release >/dev/null
  echo abc 17 1.72 | build/release/app/scheda >"$work/out"
  same "$work/out" tests/fixture/sample_run.txt \
    "the release program built from the tarball did not print the sample run"
  cmake --workflow --preset dev >"$work/dev.log" 2>&1 ||
    fail "the dev workflow failed in the unpacked tarball: $(tail -30 "$work/dev.log")"
  package_in "$1"
}

require git "it clones the sources"
git -C "$sources" rev-parse --verify -q HEAD >/dev/null ||
  skip "the sources are not a git checkout"
[ -f "$package" ] || fail "there is no $package: run cpack first"
[ -z "$(git -C "$sources" status --porcelain --untracked-files=no)" ] ||
  skip "the checkout has uncommitted changes, which a clone lacks"

case $kind in
  clone)
    git clone -q "$sources" "$work/scheda"
    package_in "$work/scheda"
    ;;
  umask)
    git clone -q "$sources" "$work/scheda"
    (umask 0002 && package_in "$work/scheda")
    if [ "$generator" = DEB ] && command -v lintian >/dev/null; then
      mapfile -t lintian_flags <"$sources/packaging/lintian-flags"
      (umask 0002 && lintian "${lintian_flags[@]}" "$package")
    fi
    ;;
  other_owner)
    [ "$(id -u)" -eq 0 ] || skip "a checkout of another user needs root"
    # A local clone shares the objects of the sources as hard links, which
    # chown would hand over too: the checkout's own, and mid-way through
    # another clone of it, which git then refuses.
    git clone -q --no-hardlinks "$sources" "$work/scheda"
    chown -R nobody: "$work/scheda"
    package_in "$work/scheda"
    ;;
  tmpfs)
    [ "$(id -u)" -eq 0 ] || skip "a tmpfs of its own needs root"
    mount_namespace "for a tmpfs of its own"
    # One clone on the disk of the build tree, beside the package, and one
    # on a tmpfs: $work may itself be on a tmpfs, or on that disk.
    disk=$(mktemp -d "$(dirname "$package")/reproducible-disk.XXXXXX")
    trap 'rm -rf "$work" "$disk"' EXIT
    disk_type=$(stat -f -c %T "$disk")
    [ "$disk_type" != tmpfs ] ||
      skip "the build tree is on a tmpfs, so no build on a disk is compared with one on a tmpfs"
    mkdir "$work/tmpfs"
    export -f package_in same fail skip
    export preset generator package kind disk_type
    # shellcheck disable=SC2016 # The namespace's own shell expands them.
    unshare --mount bash -euo pipefail -c '
      mount -t tmpfs scheda-test "$1"
      tmpfs_type=$(stat -f -c %T "$1")
      [ "$tmpfs_type" != "$disk_type" ] ||
        skip "the tmpfs and the build tree are both $disk_type, so no two file systems are compared"
      git clone -q "$2" "$1/scheda"
      package_in "$1/scheda"' "$0" "$work/tmpfs" "$sources"
    git clone -q "$sources" "$disk/scheda"
    package_in "$disk/scheda"
    ;;
  inside_repository)
    git init -q "$work/outer"
    GIT_COMMITTER_DATE=2030-01-01T00:00:00Z GIT_AUTHOR_DATE=2030-01-01T00:00:00Z \
      git -C "$work/outer" -c user.name=other -c user.email=other@example.invalid \
      commit -q --allow-empty -m "another project"
    git clone -q "$sources" "$work/outer/scheda"
    rm -rf "$work/outer/scheda/.git"
    package_in "$work/outer/scheda"
    ;;
  tarball)
    git clone -q "$sources" "$work/clone"
    tarball=$(bash "$sources/packaging/dist.sh" "$work/one")
    other=$(bash "$work/clone/packaging/dist.sh" "$work/two")
    same "$tarball" "$other" "two clones make different tarballs"
    mkdir "$work/unpacked"
    tar -xJf "$tarball" -C "$work/unpacked"
    tree=$(echo "$work"/unpacked/scheda-*)
    [ ! -e "$tree/.git" ] || fail "the tarball holds .git"
    # The README's two commands, and the package, where git is hidden (as
    # root, in a mount namespace), or at least where no repository is.
    if [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
      export -f in_unpacked package_in same fail
      export preset generator package kind work
      # shellcheck disable=SC2016 # The namespace's own shell expands them.
      unshare --mount bash -euo pipefail -c '
        mount --bind /dev/null "$(command -v git)"
        in_unpacked "$1"' "$0" "$tree"
    else
      (in_unpacked "$tree")
    fi
    ;;
  tarball_name)
    # Commits made on a clone, one a line: the subject, the version it
    # sets in project() (- for none), and the name its tarball must have,
    # or "none" where dist.sh must refuse. NEXT is the version after this
    # one, AFTER the one after that, HASH the commit's first 7 digits.
    git clone -q "$sources" "$work/clone"
    # shellcheck source=../packaging/version.sh
    . "$sources/packaging/version.sh"
    version=$(project_version "$work/clone") || fail "CMakeLists.txt names no version"
    next=$(echo "$version" | awk -F . '{ print $1 "." $2 "." $3 + 1 }')
    after=$(echo "$version" | awk -F . '{ print $1 "." $2 "." $3 + 2 }')
    errors=()
    while IFS='|' read -r subject sets expected; do
      subject=${subject//NEXT/$next} subject=${subject//VERSION/$version}
      if [ "$sets" != - ]; then
        sets=${sets//NEXT/$next} sets=${sets//AFTER/$after}
        sed -i "s/^  VERSION [0-9.]*\$/  VERSION $sets/" "$work/clone/CMakeLists.txt"
      fi
      git -C "$work/clone" -c user.name=test -c user.email=test@example.invalid \
        commit -q -a --allow-empty -m "$subject" -m "Release $after: a line of the body, not the subject"
      hash=$(git -C "$work/clone" rev-parse HEAD)
      expected=${expected//NEXT/$next} expected=${expected//AFTER/$after}
      expected=${expected//HASH/${hash:0:7}}
      if made=$(bash "$work/clone/packaging/dist.sh" "$work/out" 2>"$work/error"); then
        [ "${made##*/}" = "$expected" ] ||
          errors+=("after a commit \"$subject\", dist.sh made ${made##*/}, not $expected")
        rm -f "$made"
      else
        [ "$expected" = none ] ||
          errors+=("after a commit \"$subject\", dist.sh failed, not made $expected: $(cat "$work/error")")
      fi
    done <<'EOF'
Release NEXT: the next release|NEXT|scheda-NEXT.tar.xz
The first change after the release|-|scheda-NEXT-1-gHASH.tar.xz
Release VERSION: the last release's subject again|-|scheda-NEXT-2-gHASH.tar.xz
Prepare Release NEXT: a subject that only names it|-|scheda-NEXT-3-gHASH.tar.xz
A version set without its release commit|AFTER|none
EOF
    [ ${#errors[@]} -eq 0 ] || fail "$kind:$(printf '\n  %s' "${errors[@]}")"
    ;;
  *) fail "unknown kind $kind" ;;
esac

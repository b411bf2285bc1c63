#!/usr/bin/env bash
# Checks that the package FILE.deb, made by the package workflow in a
# build of these sources, comes out byte for byte the same from a clone of
# the same commit in another folder.
# Usage: reproducible.sh FILE.deb
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
sources=$(cd "$(dirname "$0")/.." && pwd)
deb=$1

git -C "$sources" rev-parse --verify -q HEAD >/dev/null ||
  { echo "skipped: the sources are not a git checkout"; exit 77; }
[ -f "$deb" ] || fail "there is no $deb: run cpack first"
[ -z "$(git -C "$sources" status --porcelain --untracked-files=no)" ] ||
  { echo "skipped: the checkout has uncommitted changes, which a clone lacks"; exit 77; }

git clone -q "$sources" "$work/scheda"
cd "$work/scheda"
cmake --preset package -DSCHEDA_PACKAGE_CHECKS=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset package >/dev/null
cpack --preset package >/dev/null
other=build/package/$(basename "$deb")
[ -f "$other" ] || fail "the clone made no $(basename "$deb")"
same "$deb" "$other" "the clone's package differs from $deb"

#!/usr/bin/env bash
# Checks that a Debian package made by debhelper alone, with a debian/
# folder of the least a packager writes (rules of `dh $@
# --buildsystem=cmake`, and no install or override files), has no lintian
# tag that comes from these sources: where they install what, and how. The
# tags that come from the minimal debian/ files themselves are expected,
# each with its reason below; any other fails the check, all of them named.
# The package's tests are left to the plain workflow (nocheck), which runs
# them as a distribution does.
# Usage: debhelper.sh
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
# shellcheck source=../packaging/version.sh
. "$(dirname "$0")/../packaging/version.sh"
sources=$(cd "$(dirname "$0")/.." && pwd)

require dpkg-buildpackage "dpkg-dev"
require dh "debhelper"
require lintian
version=$(project_version "$sources") || fail "CMakeLists.txt names no version"

# The tags of the minimal debian/ files, and why each comes from them.
expected_tags="
initial-upload-closes-no-bugs  the changelog closes no bug, as the first upload of a package would
hardening-no-bindnow           the rules take dpkg-buildflags' default flags, which link without -z now unless hardening=+all asks for it
"

# A copy of the sources without their builds, as a source package unpacks.
tree=$work/scheda-$version
mkdir "$tree"
tar -C "$sources" --exclude=./build --exclude=./.git --exclude='./obj-*' -cf - . |
  tar -C "$tree" -xf -
mkdir -p "$tree/debian/source"
cat >"$tree/debian/control" <<'EOF'
Source: scheda
Section: utils
Priority: optional
Maintainer: scheda test <scheda-test@example.invalid>
Build-Depends: debhelper-compat (= 13), cmake
Standards-Version: 4.6.2
Rules-Requires-Root: no

Package: scheda
Architecture: any
Depends: ${shlibs:Depends}, ${misc:Depends}
Description: show a sample person and a student typed at the console
 scheda shows a built-in sample person, asks for a name, an age and a
 height, and shows a student record built from the answers.
EOF
printf '#!/usr/bin/make -f\n%%:\n\tdh $@ --buildsystem=cmake\n' >"$tree/debian/rules"
chmod 0755 "$tree/debian/rules"
cat >"$tree/debian/changelog" <<EOF
scheda ($version-1) unstable; urgency=medium

  * A package made by debhelper alone.

 -- scheda test <scheda-test@example.invalid>  Thu, 01 Jan 2026 00:00:00 +0000
EOF
# The licence in the copyright format, as upstream's own .deb has it.
sed -e 's/@SCHEDA_MAINTAINER@/scheda test <scheda-test@example.invalid>/' \
  -e '/^@SCHEDA_BUILT_IN@$/d' -e '/^@SCHEDA_BUILT_IN_LICENCES@$/d' \
  "$sources/packaging/copyright.in" >"$tree/debian/copyright"
echo '3.0 (quilt)' >"$tree/debian/source/format"

(cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" dpkg-buildpackage -us -uc -b >"$work/build.log" 2>&1) ||
  fail "dpkg-buildpackage failed: $(tail -n 30 "$work/build.log")"
changes=$(echo "$work"/scheda_"$version"-1_*.changes)
[ -f "$changes" ] || fail "dpkg-buildpackage made no scheda_$version-1_<architecture>.changes"

# lintian as every check runs it, whose status is 2 for an error or a
# warning, and 1 where it could not run; here any tag not expected fails,
# as told below.
mapfile -t lintian_flags <"$sources/packaging/lintian-flags"
status=0
lintian "${lintian_flags[@]}" "$changes" >"$work/lintian" 2>&1 || status=$?
[ "$status" -ne 1 ] || fail "lintian could not run: $(cat "$work/lintian")"
unexpected=$(awk -v expected="$expected_tags" '
  BEGIN { n = split(expected, lines, "\n"); for (i = 1; i <= n; i++) if (lines[i] != "") { split(lines[i], f, " "); known[f[1]] = 1 } }
  /^[EWIPXO]: / { tag = $3; if (!(tag in known)) print "  " $0 }' "$work/lintian")
[ -z "$unexpected" ] ||
  fail "lintian tags the package made by debhelper alone:"$'\n'"$unexpected"

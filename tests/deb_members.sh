#!/usr/bin/env bash
# Checks packaging/deb-members.pl on a .deb that dpkg-deb makes with the
# control archive of KIND, as a CMake version may write it: tar, gz, xz or
# zst (control.tar, .tar.gz ...), whose Installed-Size it must set, leaving
# the rest of the control file and the files as they were; or absent, a
# .deb without one, which it must refuse, as the size would stay CPack's.
# Usage: deb_members.sh KIND
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
sources=$(cd "$(dirname "$0")/.." && pwd)
kind=$1

require dpkg-deb
require perl
# ar reads the members back, whatever the kind.
require ar "binutils"
case $kind in
  tar) compression=none ;;
  gz) compression=gzip ;;
  xz) compression=xz ;;
  zst) compression=zstd ;;
  absent) compression=xz ;;
  *) fail "unknown kind $kind" ;;
esac
if [ "$kind" = zst ]; then
  require zstd "dpkg-deb and deb-members.pl both run it"
fi

tree=$work/tree
mkdir -p "$tree/DEBIAN" "$tree/usr/bin"
cat >"$tree/DEBIAN/control" <<'EOF'
Package: scheda-test
Version: 1.0
Architecture: all
Maintainer: none <none@example.invalid>
Installed-Size: 4096
Description: a package to rewrite
 It holds one file.
EOF
echo file >"$tree/usr/bin/scheda-test"
deb=$work/test.deb
dpkg-deb --root-owner-group -Z"$compression" --build "$tree" "$deb" >/dev/null

if [ "$kind" = absent ]; then
  # The same package without its control archive.
  (cd "$work" && ar x test.deb && rm test.deb && ar rc test.deb debian-binary data.tar.xz)
  if perl "$sources/packaging/deb-members.pl" "$deb" 7 2>"$work/error"; then
    fail "a .deb without a control archive was taken"
  fi
  grep -q 'control archives' "$work/error" || fail "the refusal does not say why: $(cat "$work/error")"
  exit 0
fi

member=$(ar t "$deb" | grep '^control\.tar') || fail "dpkg-deb made no control archive"
dpkg-deb --fsys-tarfile "$deb" >"$work/files.before"
perl "$sources/packaging/deb-members.pl" "$deb" 7
# Each mismatch is told, not just the first.
errors=()
[ "$(ar t "$deb" | grep '^control\.tar')" = "$member" ] ||
  errors+=("the control archive is no longer $member: $(ar t "$deb" | tr '\n' ' ')")
dpkg-deb -I "$deb" control >"$work/control" 2>"$work/error" ||
  errors+=("dpkg-deb cannot read the control file: $(cat "$work/error")")
sed 's/^Installed-Size: .*/Installed-Size: 7/' "$tree/DEBIAN/control" >"$work/expected"
cmp -s "$work/expected" "$work/control" ||
  errors+=("the control file is not the one with Installed-Size 7: $(diff "$work/expected" "$work/control" || true)")
dpkg-deb --fsys-tarfile "$deb" >"$work/files.after"
cmp -s "$work/files.before" "$work/files.after" || errors+=("the files changed")
modes=$(ar tv "$deb" | awk '$1 != "rw-r--r--" { print $NF }')
[ -z "$modes" ] || errors+=("members not 0644: $modes")
[ ${#errors[@]} -eq 0 ] || fail "$member: $(printf '\n  %s' "${errors[@]}")"

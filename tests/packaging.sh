#!/bin/sh
# Checks what an installation of scheda holds, and that its program runs.
# Usage: packaging.sh install BUILD_DIR   a staged `cmake --install`
#        packaging.sh package BUILD_DIR   the .deb that cpack makes there
#        packaging.sh deb FILE.deb        a .deb already made
set -eu

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

fail() {
  echo "packaging.sh: $*" >&2
  exit 1
}

# Checks a tree laid out under the prefix $1.
check_tree() {
  for file in bin/scheda share/man/man1/scheda.1.gz share/doc/scheda/README.md \
      share/doc/scheda/copyright share/doc/scheda/changelog.gz \
      share/lintian/overrides/scheda; do
    [ -f "$1/$file" ] || fail "$file is missing"
  done
  gzip -dc "$1/share/man/man1/scheda.1.gz" | grep -q '^\.SH EXIT STATUS' ||
    fail "the man page is not scheda's"
  gzip -dc "$1/share/doc/scheda/changelog.gz" | grep -q '^scheda (' ||
    fail "the changelog is not scheda's"
  ! readelf -SW "$1/bin/scheda" | grep -q ' \.comment ' ||
    fail "the program still has its .comment section"
  expected=$(printf 'Ruvano\n10\n1.85\nnome\neuta\naltezzza\nabc\n17\n1.72\nQuirbatelli')
  actual=$(echo "abc 17 1.72" | "$1/bin/scheda") || fail "the program failed"
  [ "$actual" = "$expected" ] || fail "the program wrote: $actual"
}

# Extracts the package $1 and checks what it holds.
check_deb() {
  dpkg-deb -x "$1" "$stage/root"
  check_tree "$stage/root/usr"
}

case $1 in
  install)
    cmake --install "$2" --prefix "$stage/prefix" >/dev/null
    check_tree "$stage/prefix"
    ;;
  package)
    (cd "$stage" && cpack -G DEB --config "$2/CPackConfig.cmake" >/dev/null)
    set -- "$stage"/scheda_*_amd64.deb
    [ -f "$1" ] || fail "cpack made no scheda_<version>_amd64.deb"
    check_deb "$1"
    ;;
  deb)
    check_deb "$2"
    ;;
  *)
    fail "unknown check $1"
    ;;
esac

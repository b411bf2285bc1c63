# shellcheck shell=bash
# The checks of an installed or packaged tree that install.sh, build_deb.sh,
# deb.sh, uninstall.sh and rpm.sh share. Sourced after prelude.sh.
# The checks, one a line: the function, and what it asserts.
#   check_tree VERSION [deb]  the program, man page and README are there, the page is scheda's for VERSION, the program has no .comment and prints the sample run; then one of:
#   check_debian_files            the .deb's copyright and changelog (CHANGELOG.md's words, VERSION first), each built-in library's licence, the lintian override of a static program only, no file for other systems
#   check_other_files             no Debian file, CHANGELOG.md as it stands, the MIT licence as plain text with each built-in library's licence where the install has a folder of licences, else none in share/licenses
#   check_depends DEB PROGRAM     the .deb's libc6 floor has every GLIBC_ version and feature the program references
#   check_deb DEB                 check_tree and check_depends on the extracted .deb, every file stamped with the release time, and its Installed-Size dpkg-gencontrol's count of its files
# folders and usr_folders set where those checks look; make_deb makes
# a build's .deb.
# A program built for another machine runs under the command in
# SCHEDA_RUN_EMULATED (its build's run-emulated, or a command such as
# "qemu-aarch64-static -L /usr/aarch64-linux-gnu"), and is not run where it
# is "none", as where the emulator is missing.
# shellcheck disable=SC2154 # $work comes from prelude.sh, sourced first.

sources=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../packaging/release-heading.sh
. "$sources/packaging/release-heading.sh"

# The words of the release entries of a changelog, one per line, without
# the marks of its format: CHANGELOG.md's (the file $1), where an entry not
# yet released has no release heading and no place in the package ...
markdown_words() {
  release_entries "$1" |
    awk '/^## / || $1 == "@release" { entries = $1 == "@release"; next } entries' |
    sed -e 's/^### //' -e 's/^- //' | tr -s ' \n' '\n' | sed '/^$/d'
}
# ... and the Debian changelog's.
debian_words() {
  grep -v -e '^scheda (' -e '^ -- ' |
    sed -e 's/^  \[ \(.*\) \]$/\1/' -e 's/^  \* //' | tr -s ' \n' '\n' | sed '/^$/d'
}

# Succeeds when the copyright file $1 has a paragraph for the licence $2
# with its text.
has_licence() {
  awk -v field="License: $2" '
    previous == "" && $0 == field { found = 1 }
    found == 1 && previous == field && /^ [^ ]/ { text = 1 }
    { previous = $0 }
    END { exit !text }' "$1"
}

# The folders of an install, as the build gives them (GNUInstallDirs'
# BINDIR, MANDIR, DOCDIR and DATADIR, and SCHEDA_INSTALL_LICENSEDIR where
# it is set), each relative to the prefix or absolute: folders ROOT PREFIX
# BINDIR MANDIR DOCDIR DATADIR [LICENSEDIR] sets bin, man, doc, data and
# licences to where the install puts its files under ROOT (its DESTDIR, or
# nothing); licences is empty where the install has no licence.
folders() {
  local root=$1 prefix=$2 name value
  shift 2
  licences=""
  for name in bin man doc data licences; do
    [ $# -gt 0 ] || break
    case $1 in
      /*) value=$root$1 ;;
      *) value=$root$prefix/$1 ;;
    esac
    printf -v "$name" '%s' "$value"
    shift
  done
}

# The folders of a package, the .deb or the RPM, extracted under $1: they
# lay the tree out under /usr, the RPM's licence in the folder of licences.
usr_folders() {
  folders "$1" /usr bin share/man share/doc/scheda share share/licenses/scheda
}

# Checks the tree in the folders that `folders` set, of scheda version $1:
# with $2 "deb", as the .deb lays it out, with Debian's own files; else
# as a plain install or the RPM does, with files that any system reads.
check_tree() {
  local file dynamic override page copyright expected actual
  for file in "$bin/scheda" "$man/man1/scheda.1.gz" "$doc/README.md"; do
    [ -f "$file" ] || fail "$file is missing"
  done
  dynamic=$(readelf -dW "$bin/scheda")
  if [ "${2:-}" = deb ]; then
    check_debian_files "$1" "$dynamic"
  else
    check_other_files "$dynamic"
  fi

  page=$(gzip -dc "$man/man1/scheda.1.gz")
  echo "$page" | grep -q '^\.SH EXIT STATUS' || fail "the man page is not scheda's"
  echo "$page" | grep -Eq "^\\.TH SCHEDA 1 \"[0-9]{4}-[0-9]{2}-[0-9]{2}\" \"scheda $1\" " ||
    fail "the man page's header does not name version $1: $(echo "$page" | head -n 1)"

  ! readelf -SW "$bin/scheda" | grep -q ' \.comment ' ||
    fail "the program still has its .comment section"
  [ "${SCHEDA_RUN_EMULATED:-}" != none ] || return 0
  expected=$(cat "$sources/tests/fixture/sample_run.txt")
  # shellcheck disable=SC2086 # A command and its options.
  actual=$(echo "abc 17 1.72" | ${SCHEDA_RUN_EMULATED:-} "$bin/scheda") ||
    fail "the program failed"
  [ "$actual" = "$expected" ] || fail "the program wrote:
$actual
instead of the lines of tests/fixture/sample_run.txt:
$expected"
}

# The .deb's own files, of version $1, for the program whose dynamic
# section is $2: the Debian changelog with CHANGELOG.md's words, the
# copyright file with the licence of each library built in (the C library
# unless the program links it, the C++ run-time likewise), the lintian
# override of a static program only, and nothing for other systems.
check_debian_files() {
  local override=$data/lintian/overrides/scheda copyright=$doc/copyright
  for file in "$copyright" "$doc/changelog.gz"; do
    [ -f "$file" ] || fail "$file is missing"
  done
  for file in "$doc/CHANGELOG.md" "$data/licenses"; do
    [ ! -e "$file" ] || fail "the package has $file, which is for other systems"
  done
  if ! echo "$2" | grep -q '(NEEDED)'; then
    [ -f "$override" ] || fail "the static program's lintian override is missing"
  else
    [ ! -e "$override" ] || fail "the lintian override is installed with the program"
  fi

  gzip -dc "$doc/changelog.gz" >"$work/changelog"
  head -n 1 "$work/changelog" | grep -q "^scheda ($1) " ||
    fail "the changelog does not start with version $1"
  markdown_words "$sources/CHANGELOG.md" >"$work/markdown.words"
  debian_words <"$work/changelog" >"$work/debian.words"
  cmp -s "$work/markdown.words" "$work/debian.words" ||
    fail "the changelog does not hold CHANGELOG.md's words: $(diff "$work/markdown.words" "$work/debian.words" | head -n 4)"

  if ! echo "$2" | grep -q '(NEEDED).*\[libc\.so\.'; then
    has_licence "$copyright" 'LGPL-2.1+' ||
      fail "the copyright file lacks the licence of the C library built in"
  fi
  if ! echo "$2" | grep -q '(NEEDED).*\[libstdc++\.so\.'; then
    has_licence "$copyright" 'GPL-3+ with GCC-exception-3.1' ||
      fail "the copyright file lacks the licence of the C++ run-time built in"
  fi
}

# The files of a plain install and the RPM, for the program whose dynamic
# section is $1: CHANGELOG.md as it stands, and where the install has a
# folder of licences (the RPM, or SCHEDA_INSTALL_LICENSEDIR), the licence
# as plain text, with that of each library built in, and elsewhere none in
# the folder of licences that Debian's lintian tags; none of Debian's own
# files.
check_other_files() {
  local licence=$licences/LICENSE
  for file in "$doc/copyright" "$doc/changelog.gz" "$data/lintian"; do
    [ ! -e "$file" ] || fail "$file is installed, which only the .deb has"
  done
  same "$doc/CHANGELOG.md" "$sources/CHANGELOG.md" "$doc/CHANGELOG.md is not CHANGELOG.md"
  if [ -z "$licences" ]; then
    [ ! -e "$data/licenses" ] || fail "$data/licenses is installed, which SCHEDA_INSTALL_LICENSEDIR did not ask for"
    return 0
  fi
  [ -f "$licence" ] || fail "$licence is missing"
  head -n 1 "$licence" | grep -qx 'MIT License' || fail "$licence is not scheda's licence first"
  ! grep -Eq '^ \.$|^License: ' "$licence" || fail "$licence has the marks of Debian's copyright format"
  if ! echo "$1" | grep -q '(NEEDED).*\[libc\.so\.'; then
    grep -q 'GNU Lesser General Public' "$licence" ||
      fail "the licence lacks that of the C library built in"
  fi
  if ! echo "$1" | grep -q '(NEEDED).*\[libstdc++\.so\.'; then
    grep -q 'GCC Runtime Library Exception' "$licence" ||
      fail "the licence lacks that of the C++ run-time built in"
  fi
}

# Checks that the package $1 asks for a C library that has all that its
# program $2 needs of it: every symbol version (GLIBC_x.y) it references,
# and for each feature version it references (GLIBC_ABI_DT_RELR, packed
# relative relocations), the first libc6 to have it, as
# packaging/libc6-abi-versions gives it. A program that needs no shared
# library needs no libc6.
check_depends() {
  local depends floor versions needs version name first
  readelf -dW "$2" | grep -q '(NEEDED)' || return 0
  depends=$(dpkg-deb -f "$1" Depends)
  floor=$(echo "$depends" | tr ',' '\n' | sed -n 's/^ *libc6 (>= \([^)]*\)) *$/\1/p')
  [ -n "$floor" ] || fail "the package asks for no libc6 version: Depends: $depends"
  versions=$(readelf -VW "$2")
  needs=$(echo "$versions" | grep -oE 'Name: GLIBC_[0-9][0-9.]*' | sed 's/.*GLIBC_//' | sort -u)
  while read -r name first; do
    if echo "$versions" | grep -q "Name: $name "; then
      needs="$needs $first"
    fi
  done <"$sources/packaging/libc6-abi-versions"
  for version in $needs; do
    dpkg --compare-versions "$floor" ge "$version" ||
      fail "the package asks for libc6 $floor, but the program needs GLIBC_$version"
  done
}

# Makes the .deb of the build $1, configuration $2, in $work, as the
# package workflow's cpack makes it; with $3 "without_depends", with no
# Depends, for a check that does not read them. A build whose package
# takes its Depends from dpkg-shlibdeps needs it and file, which CPack
# runs on the program.
make_deb() {
  local options=()
  if [ "${3:-}" = without_depends ]; then
    options=(-D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF)
  elif grep -qxF 'set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS "ON")' "$1/CPackConfig.cmake"; then
    require dpkg-shlibdeps "dpkg-dev, for the package's Depends"
    require file "for the package's Depends"
  fi
  (cd "$work" && cpack -G DEB -C "$2" "${options[@]}" --config "$1/CPackConfig.cmake" >/dev/null)
}

# Extracts the package $1 and checks what it holds, and that every file in
# it carries the release time.
check_deb() {
  local version stamps stamp
  require dpkg-deb
  version=$(dpkg-deb -f "$1" Version)
  dpkg-deb -x "$1" "$work/root"
  usr_folders "$work/root"
  check_tree "$version" deb

  check_depends "$1" "$bin/scheda"

  # Every file carries one time: SOURCE_DATE_EPOCH where it is set, else
  # the release time of the version in CHANGELOG.md.
  stamps=$(dpkg-deb --fsys-tarfile "$1" | TZ=UTC tar -tv --full-time |
    awk '{ print $4, $5 }' | sort -u)
  epoch=$(package_epoch "$version" "$sources/CHANGELOG.md") ||
    fail "CHANGELOG.md has no release heading for $version"
  stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
  [ "$stamps" = "$stamp" ] || fail "files not stamped $stamp (the release time): $stamps"

  check_installed_size "$1" "$work/root"
}

# Checks that the Installed-Size of the package $1, extracted in $2, is
# dpkg's own count of its files, as dpkg-gencontrol makes it for a
# package built from that tree: the file system it was built on has no
# part in it.
check_installed_size() {
  local field counted
  require dpkg-gencontrol "dpkg-dev"
  field=$(dpkg-deb -f "$1" Installed-Size)
  mkdir "$work/gencontrol"
  printf 'Source: scheda\nMaintainer: none <none@example.invalid>\n\nPackage: scheda\nArchitecture: all\nDescription: none\n none\n' \
    >"$work/gencontrol/control"
  printf 'scheda (0) unstable; urgency=medium\n\n  * None.\n\n -- none <none@example.invalid>  Thu, 01 Jan 1970 00:00:00 +0000\n' \
    >"$work/gencontrol/changelog"
  counted=$(cd "$work/gencontrol" && dpkg-gencontrol -ccontrol -lchangelog -ffiles -P"$2" -O |
    sed -n 's/^Installed-Size: //p') || fail "dpkg-gencontrol could not count $2"
  [ "$field" = "$counted" ] ||
    fail "the package's Installed-Size is $field, where dpkg-gencontrol counts $counted"
}

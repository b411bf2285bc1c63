#!/usr/bin/env bash
# The Debian mirror that bare_machine.sh takes from apt sources of one form
# of the table below, written in a folder of this check's own and named to
# apt by APT_CONFIG: sources.list lines, deb822 .sources files, or both.
# Usage: apt_sources_test.sh FORM
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
mkdir "$work/parts"
: >"$work/sources.list"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
case $1 in
  one_line)
    cat >"$work/sources.list" <<END
# The security archive first, and another project's repository.
deb http://security.example.org/debian-security bookworm-security main
deb [arch=amd64] https://packages.example.com/apt stable main
deb [signed-by=$keyring] http://mirror.example.org/debian/ bookworm main contrib
deb http://mirror.example.org/debian bookworm-updates main
END
    ;;
  deb822)
    cat >"$work/parts/debian.sources" <<END
Types: deb
URIs: http://mirror.example.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: $keyring

Types: deb
URIs: http://security.example.org/debian-security
Suites: bookworm-security
Components: main
END
    ;;
  deb822_updates_first)
    cat >"$work/parts/debian.sources" <<END
Types: deb deb-src
URIs: http://updates.example.org/debian/
Suites: trixie-updates
Components: main

Types: deb
URIs: http://mirror.example.org/debian/
Suites: trixie
Components: main
END
    ;;
  both)
    echo "deb https://packages.example.com/apt stable main" >"$work/sources.list"
    printf 'Types: deb\nURIs: http://mirror.example.org/debian\nSuites: sid\nComponents: main\n' \
      >"$work/parts/debian.sources"
    ;;
  *) fail "unknown form $1" ;;
esac
cat >"$work/apt.conf" <<END
Dir::Etc::SourceList "$work/sources.list";
Dir::Etc::SourceParts "$work/parts";
END
mirror=$(APT_CONFIG=$work/apt.conf bash "$(dirname "$0")/bare_machine.sh" --mirror)
[ "$mirror" = http://mirror.example.org/debian/ ] ||
  fail "from sources of the form $1, bare_machine.sh takes the mirror '$mirror'"

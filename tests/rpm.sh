#!/usr/bin/env bash
# Checks the RPM that cpack made in a build.
#   contents  what it holds and says: the program, the manual page, the
#             README and CHANGELOG.md, the plain-text LICENSE as its
#             licence and nothing of Debian's; the licences of what is built in, the README's
#             first paragraph, the %changelog of CHANGELOG.md, no URL, and
#             every time the release time;
#   lint      rpmlint, with packaging/rpmlint.toml, reports no error and
#             no warning: what stays for a reason (no signature, no
#             packager, no URL, a static PIE and the like) is filtered
#             there, each with its reason, so that every rpmlint version
#             gives the same verdict.
# Usage: rpm.sh KIND FILE.rpm, KIND contents or lint
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
# shellcheck source=tree_checks.sh
. "$(dirname "$0")/tree_checks.sh"
rpm=$2

require rpm
[ -f "$rpm" ] || fail "there is no $rpm: run cpack first"
tag() { rpm -qp --qf "%{$1}" "$rpm"; }
version=$(tag VERSION)
# Its files, as a plain install lays them out, for the checks of both kinds.
mkdir "$work/root"
rpm2archive - <"$rpm" | tar -xzf - -C "$work/root"

case $1 in
  contents)
    files=$(rpm -qlp "$rpm")
    expected="/usr/bin/scheda
/usr/share/doc/scheda
/usr/share/doc/scheda/CHANGELOG.md
/usr/share/doc/scheda/README.md
/usr/share/licenses/scheda
/usr/share/licenses/scheda/LICENSE
/usr/share/man/man1/scheda.1.gz"
    [ "$files" = "$expected" ] || fail "the RPM holds: $files"
    [ "$(rpm -qp --licensefiles "$rpm")" = /usr/share/licenses/scheda/LICENSE ] ||
      fail "LICENSE is not the RPM's licence"

    # What it holds, as a plain install has it, and its program runs.
    usr_folders "$work/root"
    check_tree "$version"
    license=$(tag LICENSE)
    [[ $license == MIT* ]] || fail "the licence is not MIT first: $license"
    if ! readelf -lW "$work/root/usr/bin/scheda" | grep -q ' INTERP '; then
      [[ $license == *"LGPL-2.1-or-later"* ]] || fail "the C library built in is not named: $license"
    fi
    if ! readelf -dW "$work/root/usr/bin/scheda" | grep -q '(NEEDED).*\[libstdc++\.so\.'; then
      [[ $license == *"GPL-3.0-or-later WITH GCC-exception-3.1"* ]] ||
        fail "the C++ run-time built in is not named: $license"
    fi

    readme=$(awk 'NR > 2 && /^$/ { exit } NR > 2' "$sources/README.md" | tr -d '`')
    [ "$(tag DESCRIPTION)" = "$readme" ] || fail "the description is not the README's first paragraph: $(tag DESCRIPTION)"
    [ "$(tag URL)" = "(none)" ] || fail "the RPM names a URL: $(tag URL)"
    [ "$(tag VENDOR)" = "the scheda authors" ] || fail "the vendor is $(tag VENDOR)"

    changelog=$(rpm -qp --changelog "$rpm")
    echo "$changelog" | head -n 1 | grep -q " - $version-1\$" ||
      fail "the %changelog does not start with $version: $(echo "$changelog" | head -n 1)"
    markdown_words "$sources/CHANGELOG.md" >"$work/markdown.words"
    echo "$changelog" | grep -v '^\* ' | sed -e 's/^- \(.*\):$/\1/' -e 's/^  - //' |
      tr -s ' \n' '\n' | sed '/^$/d' >"$work/rpm.words"
    same "$work/markdown.words" "$work/rpm.words" "the %changelog does not hold CHANGELOG.md's words"

    epoch=$(package_epoch "$version" "$sources/CHANGELOG.md") ||
      fail "CHANGELOG.md has no release heading for $version"
    [ "$(tag BUILDTIME)" = "$epoch" ] || fail "built at $(tag BUILDTIME), not at the release time $epoch"
    times=$(rpm -qp --qf '[%{FILEMTIMES}\n]' "$rpm" | sort -u)
    [ "$times" = "$epoch" ] || fail "files not stamped with the release time $epoch: $times"
    ;;
  lint)
    require rpmlint
    status=0
    report=$(rpmlint -c "$sources/packaging/rpmlint.toml" "$rpm" 2>&1) || status=$?
    echo "$report"
    # A run that read no package reports nothing, and proves nothing.
    grep -Eq '(^| )1 packages and 0 specfiles checked' <<<"$report" ||
      fail "rpmlint did not check the package"
    findings=$(grep -E ': [EW]: ' <<<"$report" || true)
    [ -z "$findings" ] || fail "rpmlint reports: $findings"
    [ "$status" -eq 0 ] || fail "rpmlint ended with status $status"
    ;;
  *) fail "unknown kind $1" ;;
esac

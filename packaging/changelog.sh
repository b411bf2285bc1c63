#!/usr/bin/env bash
# Writes CHANGELOG.md as a package's changelog: an entry per release, newest
# first, each dated by its release time, and with the words of CHANGELOG.md.
#   debian  the format of a Debian changelog, which a native package's
#           /usr/share/doc/<package>/changelog.gz must hold;
#   rpm     the entries of an RPM spec file's %changelog.
# Usage: changelog.sh debian|rpm CHANGELOG.md MAINTAINER > changelog
set -eu
export LC_ALL=C
# shellcheck source=release-heading.sh
. "$(dirname "$0")/release-heading.sh"

release_entries "$2" | awk -v format="$1" -v maintainer="$3" '
  # The release time `time` (YYYY-MM-DD HH:MM UTC) in `form` (date(1)).
  function stamp(time, form,    command, text) {
    command = "date -u -d \"" time "\" \"+" form "\""
    command | getline text
    close(command)
    return text
  }
  $1 == "@release" {
    time = $3 " " $4 " UTC"
    if (format == "rpm") {
      if (started) print ""
      print "* " stamp(time, "%a %b %d %Y") " " maintainer " - " $2 "-1"
    } else {
      if (closing != "") print "\n" closing "\n"
      print "scheda (" $2 ") unstable; urgency=medium"
      closing = " -- " maintainer "  " stamp(time, "%a, %d %b %Y %H:%M:%S +0000")
    }
    started = 1
    next
  }
  !started { next }  # The title, the words before the first release, and
                     # the entries not yet released.
  # rpmbuild takes a % in %changelog for a macro, as "%license" would be:
  # one is written twice, which it reads as a %.
  format == "rpm" { gsub(/%/, "%%") }
  /^### / {
    sub(/^### /, "")
    if (format == "rpm") print "- " $0 ":"
    else print "\n  [ " $0 " ]"
    next
  }
  /^- / { sub(/^- /, ""); print (format == "rpm" ? "  - " : "  * ") $0; next }
  /^  / { print "  " $0; next }
  END { if (format != "rpm" && closing != "") print "\n" closing }
'

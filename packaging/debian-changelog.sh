#!/usr/bin/env bash
# Writes CHANGELOG.md in the format of a Debian changelog, which is what a
# native package's /usr/share/doc/<package>/changelog.gz must hold: an entry
# per release, newest first, each closed by the maintainer and the release
# date. The words are CHANGELOG.md's own.
# Usage: debian-changelog.sh CHANGELOG.md MAINTAINER > changelog
set -eu
export LC_ALL=C

awk -v maintainer="$2" '
  # The trailer of a release made at `time` (YYYY-MM-DD HH:MM UTC).
  function trailer(time,    command, stamp) {
    command = "date -u -d \"" time "\" \"+%a, %d %b %Y %H:%M:%S +0000\""
    command | getline stamp
    close(command)
    return " -- " maintainer "  " stamp
  }
  /^## [^ ]+ - [0-9]+-[0-9]+-[0-9]+ [0-9]+:[0-9]+ UTC$/ {
    if (closing != "") print "\n" closing "\n"
    print "scheda (" $2 ") unstable; urgency=medium"
    closing = trailer($4 " " $5 " " $6)
    next
  }
  closing == "" { next }  # The title and the words before the first release.
  /^### / { sub(/^### /, ""); print "\n  [ " $0 " ]"; next }
  /^- / { sub(/^- /, ""); print "  * " $0; next }
  /^  / { print "  " $0; next }
  END { if (closing != "") print "\n" closing }
' "$1"

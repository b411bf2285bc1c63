# shellcheck shell=bash
# What the check scripts share. Each sources it first:
#   . "$(dirname "$0")/prelude.sh"
# It stops the script at the first command that fails, and gives it:
#   fail MESSAGE   "<script>: MESSAGE" on standard error, and status 1;
#   skip REASON    "skipped: REASON", the line ctest shows, and status 77,
#                  which every check takes for a skip (SKIP_RETURN_CODE),
#                  as automake has it;
#   require TOOL [WHAT]  a skip unless PATH finds TOOL: "TOOL is not
#                  installed (WHAT)"; docs/skips.sh reads these calls to
#                  find the packages whose absence skips a test;
#   same A B WHAT  a failure unless the files A and B hold the same bytes,
#                  B being what was expected: WHAT, then both files'
#                  names, and their differences where both are text;
#   mount_namespace WHY  a skip that says so where no mount namespace can
#                  be made, as in a chroot (unshare cannot change the root's
#                  propagation there), for WHY, what it was wanted for;
#   left_out WHERE the GoogleTest filter of the program tests left out
#                  WHERE (native, qemu or wine), from
#                  tests/program/left_out.txt;
#   $work          a temporary folder, removed at exit;
#   readelf, objdump  binutils' own, in the C locale, as elsewhere they
#                  translate the labels that the scripts read ("Macchina:").
set -eu

fail() {
  echo "${0##*/}: $*" >&2
  exit 1
}

skip() {
  echo "skipped: $*"
  exit 77
}

require() {
  command -v "$1" >/dev/null || skip "$1 is not installed${2:+ ($2)}"
}

same() {
  cmp -s "$1" "$2" && return
  local differences="" file text=yes
  for file in "$1" "$2"; do
    [ ! -s "$file" ] || grep -Iq . "$file" 2>/dev/null || text=""
  done
  # diff's own lines name the expected file (---) and what was got (+++).
  [ -z "$text" ] || differences=$(diff -u "$2" "$1" | head -n 40 || true)
  fail "$3
expected $2, got $1${differences:+:
$differences}"
}

mount_namespace() {
  local reason
  reason=$(unshare --mount true 2>&1) ||
    skip "no mount namespace can be made here, $1 (${reason:-unshare failed})"
}

left_out() {
  awk -v where="$1" '$1 == where { printf "%s%s", sep, $2; sep = ":" }' \
    "$(dirname "${BASH_SOURCE[0]}")/program/left_out.txt"
}

readelf() { LC_ALL=C command readelf "$@"; }
objdump() { LC_ALL=C command objdump "$@"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

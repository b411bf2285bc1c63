#!/usr/bin/env bash
# Runs the program under valgrind memcheck on one kind of input and fails on
# any memory error or on memory definitely or indirectly lost.
# Usage: memcheck.sh VALGRIND PROGRAM standard|long_name
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
valgrind=$1
program=$2

case $3 in
  standard) input() { echo "abc 17 1.72"; } ;;
  long_name) input() { head -c 1048576 /dev/zero | tr '\0' n; echo " 17 1.72"; } ;;
  *) fail "unknown input $3" ;;
esac

# The first 20 bytes of the file $1, in hex.
opening() { od -An -v -tx1 -N20 "$1" | tr -d ' \n'; }

# The magic number, class, byte order and machine of the ELF file $1, in
# hex; nothing for any other file.
elf_machine() {
  local bytes
  bytes=$(opening "$1")
  if [ "${bytes:0:8}" = 7f454c46 ]; then echo "${bytes:8:4} ${bytes:36:4}"; fi
}

# valgrind checks the process it starts, and not the programs that one
# starts: behind a script, such as the command that runs a cross build's
# program under its emulator, the program would run unchecked. Nor does it
# run a program for another machine than the shell's own, where that shell
# is an ELF file and tells the machine.
opened=$(opening "$program")
[ "${opened:0:4}" != 2321 ] ||
  skip "$program is a script: the program it starts would run outside valgrind"
native=$(elf_machine "$BASH")
if [ -n "$native" ] && [ "$(elf_machine "$program")" != "$native" ]; then
  skip "$program is not a program of this machine, which valgrind runs"
fi

input | "$valgrind" --quiet --error-exitcode=99 --leak-check=full \
  --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
  "$program" >/dev/null

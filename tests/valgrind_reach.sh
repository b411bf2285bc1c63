#!/usr/bin/env bash
# Prints why valgrind, started on PROGRAM, would not check the program
# under test, or nothing where it would; memcheck.sh and the program
# tests' memcheck rows both ask it.
# Usage: valgrind_reach.sh PROGRAM
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
program=$1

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
if [ "${opened:0:4}" = 2321 ]; then
  echo "$program is a script: the program it starts would run outside valgrind"
  exit 0
fi
native=$(elf_machine "$BASH")
if [ -n "$native" ] && [ "$(elf_machine "$program")" != "$native" ]; then
  echo "$program is not a program of this machine, which valgrind runs"
fi

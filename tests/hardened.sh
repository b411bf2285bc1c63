#!/usr/bin/env bash
# Checks that a program is built as the release build hardens it, from what
# the binary itself shows:
# - position independent (ELF type DYN), and either static (no interpreter,
#   no shared library) or linking only the C library (libc, libm and the
#   loader, all of libc6), with the C++ run-time built in;
# - bound at start with its relocated data read-only (full RELRO), and a
#   stack that is not executable;
# - on x86, where the flags that leave them are known to be kept, what they
#   leave: every function of the program's own code starts with an
#   end-branch mark (-fcf-protection), dialogo() checks a stack canary
#   (-fstack-protector-strong), and the relative relocations are packed
#   (-z pack-relative-relocs). These need the program's symbols: an
#   installed, stripped program is checked for the rest only.
# A Windows program is checked for what hardens it there:
# - loaded at a random address from the whole 64-bit address space (ASLR:
#   a dynamic base, the relocations that it needs, high-entropy VA), with
#   data that is never executable (DEP: NX compatible);
# - importing only Windows' own DLLs, the C++ run-time built in;
# - with its symbols, dialogo() checks a stack canary.
# Usage: [OBJDUMP=objdump] hardened.sh PROGRAM
# shellcheck source=prelude.sh
. "$(dirname "$0")/prelude.sh"
program=$1

# A program with symbols is checked through dialogo(): without it, the
# checks that need it would see nothing.
no_dialogo() {
  fail "$program has symbols but no dialogo() (_Z7dialogov) to check: was it renamed?"
}

if [ "$(head -c 2 "$program")" = MZ ]; then
  # The build machine's objdump reads PE files only where binutils was
  # built to; the cross toolchain's always does (OBJDUMP).
  objdump=${OBJDUMP:-objdump}
  headers=$(LC_ALL=C "$objdump" -p "$program") || fail "$program: not a PE file"
  for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    echo "$headers" | grep -Eq "^[[:space:]]+$flag\$" || fail "$program: not $flag"
  done
  LC_ALL=C "$objdump" -h "$program" | grep -q ' \.reloc ' ||
    fail "$program: no relocations, so no random address"
  # KERNEL32 and the C run-time are on every Windows; ADVAPI32 seeds the
  # canary.
  others=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' |
    grep -Eiv '^(kernel32|msvcrt|advapi32)\.dll$' || true)
  [ -z "$others" ] || fail "$program: imports DLLs that Windows does not have:" "$(echo "$others" | tr "\n" " ")"
  symbols=$(LC_ALL=C "$objdump" -t "$program")
  if grep -q '^no symbols$' <<<"$symbols"; then
    echo "$program has no symbols: dialogo()'s canary is not checked"
    exit 0
  fi
  grep -q '_Z7dialogov$' <<<"$symbols" || no_dialogo
  LC_ALL=C "$objdump" -d --no-show-raw-insn --disassemble=_Z7dialogov "$program" |
    grep -Eq 'call.*<__stack_chk_fail' ||
    fail "$program: dialogo() does not check a stack canary"
  exit 0
fi

header=$(readelf -hW "$program") || fail "$program: not an ELF file"
segments=$(readelf -lW "$program")
dynamic=$(readelf -dW "$program")

echo "$header" | grep -Eq '^ *Type: +DYN ' || fail "$program: not position independent"
if echo "$segments" | grep -q ' INTERP '; then
  others=$(echo "$dynamic" | grep '(NEEDED)' |
    grep -Ev "\\[($(cat "$(dirname "$0")/../packaging/libc6-libraries"))\\]\$" || true)
  [ -z "$others" ] || fail "$program: needs more than the C library: $others"
else
  ! echo "$dynamic" | grep -q '(NEEDED)' || fail "$program: static, yet needs a shared library"
fi
echo "$dynamic" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' ||
  fail "$program: not bound at start (no BIND_NOW)"
echo "$segments" | grep -q ' GNU_RELRO ' || fail "$program: no read-only relocated data (GNU_RELRO)"
stack=$(echo "$segments" | grep ' GNU_STACK ') || fail "$program: no GNU_STACK segment"
echo "$stack" | grep -Eq ' RW  +0x' || fail "$program: the stack is executable: $stack"

machine=$(echo "$header" | sed -n 's/^ *Machine: *//p')
case $machine in
  *X86-64*) endbr=endbr64 canary='%fs:0x28' ;;
  *80386*) endbr=endbr32 canary='%gs:0x14' ;;
  *) exit 0 ;;
esac
if ! readelf -SW "$program" | grep -q ' \.symtab '; then
  echo "$program has no symbols: its canary, end-branch marks and RELR are not checked"
  exit 0
fi
readelf -sW "$program" | grep -q ' _Z7dialogov$' || no_dialogo

echo "$dynamic" | grep -q '(RELR)' || fail "$program: relative relocations not packed (no RELR)"
# The first instruction of a function, as objdump shows it.
first_instruction() {
  objdump -d --no-show-raw-insn --disassemble="$1" "$program" |
    awk '/^ +[0-9a-f]+:/ { print $2; exit }'
}
for function in main _Z7dialogov _Z14report_failurePKci _ZN7persona6visualEv \
    _ZN8studente15visualizzazioneEv; do
  [ "$(first_instruction "$function")" = "$endbr" ] ||
    fail "$program: $function does not start with $endbr"
done
code=$(objdump -d --no-show-raw-insn --disassemble=_Z7dialogov "$program")
echo "$code" | grep -q "$canary" || fail "$program: dialogo() reads no stack canary ($canary)"
echo "$code" | grep -Eq 'call.*<__stack_chk_fail' ||
  fail "$program: dialogo() does not check its stack canary"

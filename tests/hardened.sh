#!/bin/sh
# Checks that a program is built as the release build hardens it: a static
# position-independent executable (ELF type DYN with no interpreter and no
# shared library), bound at start with its relocated data read-only (full
# RELRO), and a stack that is not executable.
# Usage: hardened.sh PROGRAM
set -eu
program=$1

fail() {
  echo "hardened.sh: $program: $*" >&2
  exit 1
}

header=$(readelf -hW "$program") || fail "not an ELF file"
segments=$(readelf -lW "$program")
dynamic=$(readelf -dW "$program")

echo "$header" | grep -Eq '^ *Type: +DYN ' || fail "not position independent"
! echo "$segments" | grep -q ' INTERP ' || fail "needs a dynamic loader"
! echo "$dynamic" | grep -q '(NEEDED)' || fail "needs a shared library"
echo "$dynamic" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' ||
  fail "not bound at start (no BIND_NOW)"
echo "$segments" | grep -q ' GNU_RELRO ' || fail "no read-only relocated data (GNU_RELRO)"
stack=$(echo "$segments" | grep ' GNU_STACK ') || fail "no GNU_STACK segment"
echo "$stack" | grep -Eq ' RW  +0x' || fail "the stack is executable: $stack"

#!/usr/bin/env bash
# The DLL's export table holds one function, GetDecoderInfoArray, by name,
# undecorated, at ordinal 1; the DLL imports only KERNEL32 and msvcrt: a
# Windows user copies one file. Usage: check-exports.sh OBJDUMP DLL
set -eu
objdump=$1 dll=$2
table=$("$objdump" -p "$dll")
# The entries ("[ n] ...") of the table that starts at a line with $1.
section() {
  printf '%s\n' "$table" | awk -v start="$1" 'index($0, start) { on = 1; next } on && /^$/ { exit } on && /^[ \t]*\[/'
}
addresses=$(section 'Export Address Table -- Ordinal Base')
names=$(section '[Ordinal/Name Pointer] Table')
printf 'exports:\n%s\n%s\n' "$addresses" "$names"
grep -Eq '^Ordinal Base[[:space:]]+1[[:space:]]*$' <<< "$table" || { echo "ordinal base is not 1"; exit 1; }
[ "$(printf '%s\n' "$addresses" | grep -c .)" -eq 1 ] || { echo "not exactly one exported address"; exit 1; }
grep -Eq '^[[:space:]]*\[ *0\] \+base\[ *1\]' <<< "$addresses" || { echo "the export is not at ordinal 1"; exit 1; }
[ "$(printf '%s\n' "$names" | grep -c .)" -eq 1 ] || { echo "not exactly one exported name"; exit 1; }
grep -Eq '^[[:space:]]*\[ *0\] GetDecoderInfoArray$' <<< "$names" || { echo "the name is not GetDecoderInfoArray"; exit 1; }
imports=$(printf '%s\n' "$table" | grep -E '^[[:space:]]*DLL Name:' | awk '{print $3}' | sort | tr '\n' ' ')
echo "imports: $imports"
[ "$imports" = "KERNEL32.dll msvcrt.dll " ] || { echo "unexpected imports"; exit 1; }

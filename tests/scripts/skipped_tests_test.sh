#!/usr/bin/env bash
# scripts/skipped-tests reads what ctest logged: GoogleTest's skips and
# those of a test script's "skipped:" line, counted by reason across trees;
# a tree without a log, and a test that passed, add nothing.
# Usage: skipped_tests_test.sh SKIPPED-TESTS
set -euo pipefail
script=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

# One test's block as ctest logs it.
block() {  # NAME OUTPUT PASS-REASON
  local rule=----------------------------------------------------------
  printf '1/9 Testing: %s\n1/9 Test: %s\nOutput:\n%s\n%s\n<end of output>\n' "$1" "$1" "$rule" "$2"
  printf 'Test time =   0.00 sec\n%s\n%s\n"%s" end time: x\n%s\n\n' "$rule" "$3" "$1" "$rule"
}
gtest_skip() {  # NAME REASON
  block "$1" "[ RUN      ] $1
/src/tests/x_test.cpp:12: Skipped
$2
[  SKIPPED ] $1 (0 ms)" "Test Pass Reason:
Skip regular expression found in output. Regex=[\[  SKIPPED \]]"
}
mkdir -p a/Testing/Temporary b/Testing/Temporary c quiet/Testing/Temporary
{
  gtest_skip Conformance.StreamsArePresent \
    "the shared stream collection (../shared/streams) is absent; the conformance streams are not checked"
  block HostTest.ListsTheDecoders "[       OK ] HostTest.ListsTheDecoders (1 ms)" "Test Passed."
} > a/Testing/Temporary/LastTest.log
{
  block Valgrind.stream "skipped: the shared stream collection (../shared/streams) is absent; it holds x" \
    "Test Pass Reason:
Skip regular expression found in output. Regex=[^skipped:]"
  gtest_skip AddressSpaceCap.Holds "AddressSanitizer reserves terabytes of address space: no cap fits"
} > b/Testing/Temporary/LastTest.log
block HostTest.ListsTheDecoders "[       OK ] HostTest.ListsTheDecoders (1 ms)" "Test Passed." \
  > quiet/Testing/Temporary/LastTest.log

expect() {  # LINE TREES...
  local got
  got=$("$script" "${@:2}")
  [ "$got" = "$1" ] || { printf 'got:      %s\nexpected: %s\n' "$got" "$1"; exit 1; }
}
expect "make test: 3 tests skipped: 2 as the shared stream collection (../shared/streams) is absent (a, b); 1 as AddressSanitizer reserves terabytes of address space: no cap fits (b)" a b c
expect "make test: no test skipped" quiet c
echo "skipped-tests: as expected"

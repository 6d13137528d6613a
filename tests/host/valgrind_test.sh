#!/usr/bin/env bash
# A whole host decode under valgrind memcheck: no errors (uninitialised
# bytes reaching a picture show up when the framemd5 lines are written),
# no leaks. Usage: valgrind_test.sh HOST STREAM
set -euo pipefail
host=$1 stream=$2
if [ ! -f "$stream" ]; then
  echo "skipped: the shared stream collection (../shared/streams) is absent; it holds $stream"
  exit 0
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! valgrind --quiet --error-exitcode=99 --leak-check=full \
     --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
     --track-origins=yes --suppressions="$(dirname "$0")/valgrind.supp" "$host" decode "$stream" --framemd5 >/dev/null 2>"$log"; then
  cat "$log"
  exit 1
fi
echo "valgrind: clean decode of $stream"

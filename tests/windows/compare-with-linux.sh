#!/usr/bin/env bash
# The Windows host under Wine, with the DLL beside it in an otherwise empty
# folder as a user installs them, and the Linux host on the same command
# print the same bytes on standard output. With COMPARE_PIPE=FILE in the
# environment, each host reads FILE from a pipe on its standard input.
# Usage: compare-with-linux.sh WINE_RUN DLL WINDOWS_HOST LINUX_HOST ARGS...
set -euo pipefail
wine_run=$1 dll=$2 windows=$3 linux=$4
shift 4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/install"
cp "$dll" "$windows" "$scratch/install/"
fed() {
  if [ -n "${COMPARE_PIPE:-}" ]; then cat "$COMPARE_PIPE" | "$@"; else "$@"; fi
}
WINE_RUN_BYTES=1 fed "$wine_run" "$scratch/install/$(basename "$windows")" "$@" > "$scratch/windows" 2> "$scratch/windows.err" ||
  { cat "$scratch/windows.err"; echo "the Windows host failed"; exit 1; }
fed "$linux" "$@" 2>/dev/null > "$scratch/linux" || { echo "the Linux host failed"; exit 1; }
if ! cmp -s "$scratch/linux" "$scratch/windows"; then
  diff -u "$scratch/linux" "$scratch/windows" | cat -A | head -40
  echo "Windows and Linux hosts differ"
  exit 1
fi
echo "identical: $(wc -l < "$scratch/linux") lines of: mpegvideo-host $*"

#!/usr/bin/env bash
# make demo's script, run into a scratch folder: both artefacts, 50 pictures.
set -euo pipefail
host=$1 source=$2 out=$3
rm -rf "$out"
DEMO_HOST=$host DEMO_DIR=$out "$source/scripts/demo" > "$out.log" 2>&1 || { cat "$out.log"; exit 1; }
# A 352x288 4:2:0 picture is 152064 bytes, after its 6-byte FRAME line.
header=$(head -n 1 "$out/out.y4m" | wc -c)
size=$(stat -c %s "$out/out.y4m")
frames=$(( (size - header) / (6 + 152064) ))
[ $(( header + frames * (6 + 152064) )) -eq "$size" ] && [ "$frames" -eq 50 ] ||
  { echo "demo: out.y4m is $size bytes, not 50 pictures"; exit 1; }
head -c 8 "$out/contact.png" | od -An -c | grep -q 'P   N   G' || { echo "demo: contact.png is no PNG"; exit 1; }
grep -q '^Mpeg2 Video Decoder' "$out.log" || { echo "demo: list printed nothing"; exit 1; }
echo "demo: out.y4m with $frames pictures, contact.png"

#!/bin/sh
# Makes the seed corpus of fuzz_stored_attributes with Samba's own packing
# (Debian's python3-samba): each info version and the old text, of a few
# attribute words.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus/stored_attributes"
mkdir -p "$out"
for version in text 1 2 3 4 5; do
    for attrib in 0x21 0x22; do
        /usr/bin/python3 "$here/../support/samba_dosattrib.py" "$version" "$attrib" "$out/$version-$attrib.bin"
    done
done

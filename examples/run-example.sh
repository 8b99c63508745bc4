#!/bin/sh
# Runs the poster on the example node in a scratch copy, so the repository
# stays as it is, and shows where the packet went.
set -e
quillox=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillox-example.XXXXXX")
cp -R "$here/." "$scratch/"
rm -f "$scratch/run-example.sh"
cd "$scratch"
# A clone stamps every file alike; give the tickets their arrival order.
touch -d '2026-12-20 10:00' node/tic/NL000001.TIC
touch -d '2026-12-20 10:01' node/tic/ut000002.tic
touch -d '2026-12-20 10:02' node/tic/NL000003.TIC
touch -d '2026-12-20 10:03' node/tic/BA000004.TIC
"$quillox" quillox.cfg
echo
echo "Packet written in $scratch/node/in:"
ls -l node/in/*.pkt

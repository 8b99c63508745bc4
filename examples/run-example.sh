#!/bin/sh
# Runs the poster on the example node in a scratch copy, so the repository
# stays as it is; shows the packet and the announcements in it as a reader
# sees them, then removes the copy. With a directory as second parameter,
# the packet is also left there (the tosser's test takes it).
set -e
quillox=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
keep=${2:+$(cd "$2" && pwd)}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillox-example.XXXXXX")
scratch=$(cd "$scratch" && pwd)  # still the same once the script has moved
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' HUP INT TERM
cp -R "$here/node" "$here/quillox.cfg" "$here/nopost.ctl" "$scratch/"
cd "$scratch"
# A clone stamps every file alike; give the tickets their arrival order.
touch -d '2026-12-20 10:00' node/tic/NL000001.TIC
touch -d '2026-12-20 10:01' node/tic/ut000002.tic
touch -d '2026-12-20 10:02' node/tic/NL000003.TIC
touch -d '2026-12-20 10:03' node/tic/BA000004.TIC
"$quillox" quillox.cfg
echo
echo "The packet in the node's inbound (node/in):"
cd node/in
ls -l -- *.pkt
sh "$here/read-packet.sh" *.pkt
[ -z "$keep" ] || cp -- *.pkt "$keep/"

#!/bin/sh
# binkd runs this after each session that brought tickets:
#
#     exec "/bin/sh /var/spool/ftn/etc/after-session.sh" *.tic *.TIC
#
# It runs in "/" with the service's small environment, so every name here
# is a full path. The poster announces the new files and moves each
# announced ticket with its file into tic-done (so nothing is announced
# twice, and a ticket that arrives meanwhile waits for the next session);
# then the tosser takes the announcement packet like any other.
FTN=${FTN:-/var/spool/ftn}
QUILLOX=${QUILLOX:-quillox}
CRASHMAIL=${CRASHMAIL:-crashmail}

"$QUILLOX" --done "$FTN/tic-done" "$FTN/etc/quillox.cfg" >> "$FTN/log/quillox.log" 2>&1
status=$?
# 0: the packet is out (or there was nothing to announce). Anything else is
# the DOS error of what failed; the tickets then stay for the next session.
[ $status -eq 0 ] || echo "quillox ended with $status" >> "$FTN/log/quillox.log"

"$CRASHMAIL" SETTINGS "$FTN/etc/crashmail.prefs" TOSS >> "$FTN/log/crashmail.log" 2>&1

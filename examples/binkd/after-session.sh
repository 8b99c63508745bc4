#!/bin/sh
# binkd runs this after each session that brought anything:
#
#     exec "/bin/sh /var/spool/ftn/etc/after-session.sh" *
#
# It runs in "/" with the service's small environment, so every name here
# is a full path. This node has no tic processor: the poster announces the
# files of the tickets that come from a link with its password (links),
# and moves each announced ticket with its file into the download
# directory, files/ (a ticket from anyone else goes into files/bad/);
# nothing is announced twice, and a ticket that arrives meanwhile waits for
# the next session. The poster's packet goes into local/, which only the
# poster writes: crashmail tosses it there without a password, and tosses
# the inbound with the links' packet passwords checked.
FTN=${FTN:-/var/spool/ftn}
QUILLOX=${QUILLOX:-quillox}
CRASHMAIL=${CRASHMAIL:-crashmail}

# The poster's settings are in its configuration (Quiet, Log, Links, Done,
# Kludges, Sequence): its log says what it did and why; errors reach
# binkd's log through standard error too.
"$QUILLOX" "$FTN/etc/quillox.cfg"

# crashmail writes its own LOGFILE; what it prints would only repeat it.
"$CRASHMAIL" SETTINGS "$FTN/etc/crashmail.prefs" TOSSDIR "$FTN/local" NOSECURITY > /dev/null
"$CRASHMAIL" SETTINGS "$FTN/etc/crashmail.prefs" TOSS > /dev/null

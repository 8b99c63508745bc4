#!/bin/sh
# binkd runs this after each session that brought anything, as on the node
# of examples/binkd (the same binkd.cfg, its exec line naming this script):
#
#     exec "/bin/sh /var/spool/ftn/etc/after-session.sh" *
#
# The tic processor first, then the poster on what it accepted, then the
# tosser on the poster's packet. It runs in "/" with the service's small
# environment, so every name here is a full path.
FTN=${FTN:-/var/spool/ftn}
HPT=${HPT:-hpt}
HTICK=${HTICK:-htick}
QUILLOX=${QUILLOX:-quillox}

# The session's mail, then its tickets: htick checks each ticket (its link,
# password and CRC), files the received file into its area, and saves the
# ticket into announce/ with a hard link of the file (SaveTic * -l in the
# config).
"$HPT" -c "$FTN/etc/config" toss
"$HTICK" -c "$FTN/etc/config" toss

# The poster announces the pairs in announce/, and --remove then removes
# each announced ticket and its file from there: the hard links htick left
# (and its saved tickets), so the files stay in their file areas and
# nothing is announced twice. --remove needs --done DIR.
"$QUILLOX" --done "$FTN/announced" --remove "$FTN/etc/quillox.cfg"

# The announcements, from localInbound, without a password; then out to
# the links of their area (none for ANNOUNCE here).
"$HPT" -c "$FTN/etc/config" toss
"$HPT" -c "$FTN/etc/config" scan

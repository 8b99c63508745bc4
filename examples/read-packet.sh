#!/bin/sh
# Shows the messages of FTS-0001 packets as a reader sees them: from, to,
# subject, area and text. Kludge lines (^A) and SEEN-BY lines are left out;
# the text is converted from code page 437 to the terminal's character set.
#
#     sh read-packet.sh 51070E05.pkt ...
set -e
for packet in "$@"; do
    echo "== $packet"
    od -An -v -tu1 "$packet" | LC_ALL=C awk '
        { for (i = 1; i <= NF; i++) b[n++] = $i }
        function word(at) { return b[at] + 256 * b[at + 1] }
        # A NUL-terminated text from pos on; pos is left after its NUL.
        function text(   s) {
            s = ""
            while (pos < n && b[pos] != 0) s = s sprintf("%c", b[pos++])
            pos++
            return s
        }
        function show(body,   count, lines, i, line) {
            count = split(body, lines, "\r")
            for (i = 1; i <= count; i++) {
                line = lines[i]
                gsub(/\n/, "", line)
                if (i == count && line == "") continue
                if (substr(line, 1, 1) == "\001" || line ~ /^SEEN-BY:/) continue
                if (i == 1 && line ~ /^AREA:/) {
                    sub(/^AREA: */, "", line)
                    printf "Area:    %s\n\n", line
                    continue
                }
                gsub(/[\000-\037\177]/, "?", line)
                print "  " line
            }
        }
        END {
            pos = 58
            while (pos + 34 <= n && word(pos) == 2) {
                from = word(pos + 6) "/" word(pos + 2)
                to = word(pos + 8) "/" word(pos + 4)
                pos += 34  # the fixed fields and the 20-byte date
                toName = text(); fromName = text(); subject = text()
                printf "\nFrom:    %s (%s)\nTo:      %s (%s)\nSubject: %s\n", fromName, from, toName, to, subject
                body = text()
                if (body !~ /^AREA:/) printf "Area:    (netmail)\n\n"
                show(body)
            }
        }' | iconv -c -f CP437
done

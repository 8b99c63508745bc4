#!/bin/sh
# Times the poster on nodes of N tickets among M other files, against the
# floor of the job (bench/floor.c: one listing of the ticket directory and a
# read of every ticket, built here), the runs of the programs taken in turn
# so that the machine's load falls on all of them alike; measures its peak
# memory and how often it reads the ticket directory; then the CPU time of
# 1000 tickets alone against the floor that also stats each ticket's file,
# and the system calls that each ticket costs; and counts the bytes that the
# installer sends to the terminal for one typed character.
#
#   sh bench/run.sh [build-dir [older-build-dir]]
#
# With an older build (say one of the last release), every figure of the
# poster is given for both, measured in the same run. BENCH_MILLION=no
# leaves out the nodes of 1,000,000 other files (they take some minutes).
# Needs strace, tmux, GNU time, python3 and cc.
set -eu
build=$(cd "${1:-build}" && pwd)
quillox=$build/poster/quillox
install=$build/installer/quillox-install
older=
if [ $# -ge 2 ]; then older=$(cd "$2" && pwd)/poster/quillox; fi
bench=$(cd "$(dirname "$0")" && pwd)
for tool in strace tmux /usr/bin/time python3 cc; do
    command -v "$tool" >/dev/null 2>&1 || { echo "bench: $tool is missing (apt-get install strace tmux time python3 gcc)"; exit 1; }
done
for program in "$quillox" $older; do
    [ -x "$program" ] || { echo "bench: $program is not built"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/quillox-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
floor=$work/floor
cc -O2 -o "$floor" "$bench/floor.c"
# in_turn ROUNDS INBOUND COMMAND...: each command run ROUNDS times, the
# commands in turn, every other round in the reverse order (after two
# rounds not counted), the inbound emptied of packets before each run;
# prints each one's median wall time and median CPU time (user and system)
# in milliseconds.
cat > "$work/in_turn.py" <<'EOF'
import glob, os, statistics, subprocess, sys, time
rounds, inbound, commands = int(sys.argv[1]), sys.argv[2], [c.split() for c in sys.argv[3:]]
wall, cpu = [[] for _ in commands], [[] for _ in commands]
for round in range(rounds + 2):
    order = list(enumerate(commands))
    for i, command in (order if round % 2 == 0 else order[::-1]):
        for packet in glob.glob(inbound + '/*.pkt'): os.unlink(packet)
        start = time.perf_counter()
        child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        usage = os.wait4(child.pid, 0)[2]
        if round < 2: continue
        wall[i].append((time.perf_counter() - start) * 1000)
        cpu[i].append((usage.ru_utime + usage.ru_stime) * 1000)
for w, c in zip(wall, cpu): print('%.2f %.2f' % (statistics.median(w), statistics.median(c)))
EOF
in_turn() { python3 "$work/in_turn.py" "$@"; }
others="0 10000 100000 1000000"
if [ "${BENCH_MILLION:-yes}" = no ]; then others="0 10000 100000"; fi

make_node() {  # make_node DIR M: a node whose ticket directory holds M other files
    mkdir -p "$1/in" "$1/tic"
    printf '%s\r\n' "$1/in/" "$1/tic/" "Bench BBS" "1:2/3" "1:2/4" "FILES" "Sysop" "Origin" "" "" "" > "$1/quillox.cfg"
    if [ "$2" -gt 0 ]; then (cd "$1/tic" && seq -f 'other%07.0f.dat' 1 "$2" | xargs touch); fi
}

add_tickets() {  # add_tickets DIR FROM TO: tickets FROM to TO with their files
    i=$2
    while [ "$i" -le "$3" ]; do
        name=$(printf 'file%04d.zip' "$i")
        # The ticket names the file in capitals; the file is in small letters.
        printf 'Area AREA%d\r\nOrigin 1:2/%d\r\nFrom 1:2/3\r\nFile %s\r\nDesc File number %d\r\n' \
            $((i % 20)) "$i" "$(echo "$name" | tr a-z A-Z)" "$i" > "$1/tic/$(printf 't%05d.tic' "$i")"
        printf 'x' > "$1/tic/$name"
        i=$((i + 1))
    done
}

peak_of() {  # peak_of PROGRAM ARGUMENT: peak memory in KB
    rm -f in/*.pkt
    /usr/bin/time -f '%M' "$1" "$2" 2>&1 >/dev/null | tail -1
}

# Readings of the ticket directory: each ends with a getdents64 that gives
# nothing more.
reads_of() {  # reads_of PROGRAM NODE
    rm -f in/*.pkt
    strace -f -y -e trace=getdents64 "$1" quillox.cfg 2>&1 >/dev/null | grep -c -E "^(\[pid +[0-9]+\] )?getdents64\([0-9]+<$2/tic>.*= 0$" || true
}

echo "| tickets N | other files M | quillox (ms) | floor (ms) | ratio | peak memory (KB) | floor peak (KB) | ticket directory reads |"
[ -z "$older" ] || echo "(each quillox figure as: this build / the older build)"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|"
for m in $others; do
    node="$work/m$m"
    make_node "$node" "$m"
    cd "$node"
    made=0
    for n in 10 100 1000; do
        add_tickets "$node" $((made + 1)) "$n"
        made=$n
        # quillox ms, floor ms, ratio (and the older build's ms and ratio)
        times=$(in_turn 20 "$node/in" "$quillox quillox.cfg" "$floor $node/tic" ${older:+"$older quillox.cfg"} |
            awk '{ ms[NR] = $1 } END {
                printf "%.1f %.1f %.2f", ms[1], ms[2], ms[1] / ms[2]
                if (NR > 2) printf " %.1f %.2f", ms[3], ms[3] / ms[2]
                print "" }')
        peak=$(peak_of "$quillox" quillox.cfg)
        floorPeak=$(peak_of "$floor" "$node/tic")
        reads=$(reads_of "$quillox" "$node")
        set -- $times
        if [ -n "$older" ]; then
            echo "| $n | $m | $1 / $4 | $2 | $3 / $5 | $peak / $(peak_of "$older" quillox.cfg) | $floorPeak | $reads / $(reads_of "$older" "$node") |"
        else
            echo "| $n | $m | $1 | $2 | $3 | $peak | $floorPeak | $reads |"
        fi
        rm -f "$node"/in/*.pkt
    done
    cd - >/dev/null
    rm -rf "$node"
done

# 1000 tickets and their files alone in the ticket directory: the CPU time
# (user and system) of each program, the runs of the programs taken in
# turn so that the machine's load falls on all of them alike, against the
# floor that lists the directory, reads every ticket and stats its file.
node="$work/cpu"
make_node "$node" 0
add_tickets "$node" 1 1000
empty="$work/empty"
make_node "$empty" 0
echo
echo "1000 tickets alone: CPU time (user + system, median of 40 runs taken in turn, ms):"
(cd "$node" && in_turn 40 "$node/in" "$floor --files $node/tic" "$quillox quillox.cfg" ${older:+"$older quillox.cfg"}) |
    awk '{ cpu[NR] = $2 } END {
        printf "floor (list, read every ticket, stat its file): %.2f\n", cpu[1]
        printf "quillox: %.2f, %.2f times the floor\n", cpu[2], cpu[2] / cpu[1]
        if (NR > 2) printf "older quillox: %.2f, %.2f times the floor\n", cpu[3], cpu[3] / cpu[1] }'

# The system calls of one ticket: a run on the 1000 tickets less a run on
# none, by strace, over 1000.
calls_of() {  # calls_of PROGRAM NODE OUT: strace's count of every call
    (cd "$2" && rm -f in/*.pkt && strace -c -f -o "$3" "$1" quillox.cfg >/dev/null 2>&1)
}
echo
echo "System calls per ticket (a run on 1000 tickets less a run on none, over 1000):"
for program in "$quillox" $older; do
    calls_of "$program" "$node" "$work/calls1000"
    calls_of "$program" "$empty" "$work/calls0"
    python3 - "$work/calls1000" "$work/calls0" "$program" <<'EOF'
import sys
def counts(path):
    calls, rows = {}, False
    for line in open(path):
        if line.startswith('------'):
            rows = not rows
            continue
        words = line.split()
        if rows and len(words) >= 5: calls[words[-1]] = int(words[3])
    return calls
many, none = counts(sys.argv[1]), counts(sys.argv[2])
each = {name: (many[name] - none.get(name, 0)) / 1000 for name in many}
total = sum(each.values())
shown = ', '.join('%s %.1f' % (name, n) for name, n in sorted(each.items(), key=lambda x: -x[1]) if n >= 0.05)
print('%s: %.1f (%s)' % (sys.argv[3], total, shown))
EOF
done
rm -rf "$node" "$empty"

# The installer: bytes sent to the terminal for one character typed into a
# field that holds "Bench BBS" (9 characters), at the end of its text and at
# its start.
node="$work/installer"
mkdir -p "$node/in"
printf '%s\r\n' "$node/in/" "$node/in/" "Bench BBS" "1:2/3" "1:2/4" "FILES" "Sysop" "Origin" "" "" "" > "$node/quillox.cfg"
socket="quillox-bench-$$"
tmux -u -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -s main "cd $node && env TERM=xterm-256color LANG=C.UTF-8 $install"
sleep 1
tmux -L "$socket" send-keys -t main Enter; sleep 0.5
tmux -L "$socket" send-keys -t main Enter; sleep 0.3
tmux -L "$socket" send-keys -t main Enter; sleep 0.3
bytes_typed() {  # bytes_typed KEY: the bytes for an x typed after KEY
    tmux -L "$socket" send-keys -t main "$1"; sleep 0.3
    tmux -L "$socket" pipe-pane -o -t main "cat > $node/typed.bin"
    sleep 0.3
    tmux -L "$socket" send-keys -t main -l x
    sleep 0.5
    tmux -L "$socket" pipe-pane -t main
    sleep 0.2
    wc -c < "$node/typed.bin"
    tmux -L "$socket" send-keys -t main BSpace; sleep 0.3
}
at_end=$(bytes_typed End)
at_start=$(bytes_typed Home)
tmux -L "$socket" kill-server
echo
echo "Installer: bytes sent to the terminal for one character typed into a field of 9 characters:"
echo "$at_end at the end of its text, $at_start at its start."

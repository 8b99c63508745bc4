#!/bin/sh
# Times the poster on nodes of N tickets among M other files, against the
# floor of the job in the same run (bench/floor.c: one listing of the ticket
# directory and a read of every ticket, built here), measures its peak
# memory and how often it reads the ticket directory, and counts the bytes
# that the installer sends to the terminal for one typed character.
#
#   sh bench/run.sh [build-dir]      (needs hyperfine, strace, tmux, GNU time, cc)
set -eu
build=$(cd "${1:-build}" && pwd)
quillox=$build/poster/quillox
install=$build/installer/quillox-install
bench=$(cd "$(dirname "$0")" && pwd)
for tool in hyperfine strace tmux /usr/bin/time cc; do
    command -v "$tool" >/dev/null 2>&1 || { echo "bench: $tool is missing (apt-get install hyperfine strace tmux time gcc)"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/quillox-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
floor=$work/floor
cc -O2 -o "$floor" "$bench/floor.c"

make_node() {  # make_node DIR N M
    dir=$1; n=$2; m=$3
    mkdir -p "$dir/in" "$dir/tic"
    printf '%s\r\n' "$dir/in/" "$dir/tic/" "Bench BBS" "1:2/3" "1:2/4" "FILES" "Sysop" "Origin" "" "" "" > "$dir/quillox.cfg"
    i=1
    while [ $i -le "$n" ]; do
        name=$(printf 'file%04d.zip' $i)
        # The ticket names the file in capitals; the file is in small letters.
        printf 'Area AREA%d\r\nOrigin 1:2/%d\r\nFrom 1:2/3\r\nFile %s\r\nDesc File number %d\r\n' \
            $((i % 20)) $i "$(echo "$name" | tr a-z A-Z)" $i > "$dir/tic/$(printf 't%05d.tic' $i)"
        printf 'x' > "$dir/tic/$name"
        i=$((i + 1))
    done
    if [ "$m" -gt 0 ]; then (cd "$dir/tic" && seq -f 'other%06g.dat' 1 "$m" | xargs touch); fi
}

echo "| tickets N | other files M | quillox (ms) | floor (ms) | ratio | peak memory (KB) | floor peak (KB) | ticket directory reads |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|"
for m in 0 10000 100000; do
    for n in 10 100 1000; do
        node="$work/n$n-m$m"
        make_node "$node" "$n" "$m"
        cd "$node"
        hyperfine --warmup 2 --runs 10 --export-json "$node/times.json" \
            --prepare "rm -f $node/in/*.pkt" "$quillox quillox.cfg" "$floor $node/tic" >/dev/null 2>&1
        times=$(python3 -c "import json,sys; r=json.load(open('$node/times.json'))['results']; print('%.1f %.1f %.2f' % (r[0]['mean']*1000, r[1]['mean']*1000, r[0]['mean']/r[1]['mean']))")
        rm -f "$node"/in/*.pkt
        peak=$(/usr/bin/time -f '%M' "$quillox" quillox.cfg 2>&1 >/dev/null | tail -1)
        rm -f "$node"/in/*.pkt
        floorPeak=$(/usr/bin/time -f '%M' "$floor" "$node/tic" 2>&1 >/dev/null | tail -1)
        # Directory reads of the ticket directory: opens of it with O_DIRECTORY.
        reads=$(strace -f -e trace=openat "$quillox" quillox.cfg 2>&1 >/dev/null | grep -c -E "$node/tic/?\".*O_DIRECTORY" || true)
        rm -f "$node"/in/*.pkt
        set -- $times
        echo "| $n | $m | $1 | $2 | $3 | $peak | $floorPeak | $reads |"
        cd - >/dev/null
        rm -rf "$node"
    done
done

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

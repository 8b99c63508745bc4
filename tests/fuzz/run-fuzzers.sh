#!/bin/sh
# Runs every fuzz target for a bounded time on a copy of its seed corpus.
# A crash fails the run; its input is kept in the build folder. What the
# code under test writes to standard error (a links file's bad lines) is
# dropped; libFuzzer's and the sanitizers' reports are kept.
set -eu
build=$(cd "$1" && pwd)  # absolute: the targets change their directory
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
status=0
# One target a line.
targets="
text_reader
ticket
ticket_keywords
configuration
installer_configuration
terminal_keys
announce_rules
links
move_record
log
log_utf8
command_line
sequence_file
code_pages
stored_attributes
line_editor
diz
"
count=0
for target in $targets; do
    count=$((count + 1))
    work="$build/fuzz-work/$target"
    rm -rf "$work" && mkdir -p "$work/corpus" "$work/crashes"
    cp "$here/corpus/$target/"* "$work/corpus/"
    echo "fuzz_$target: $seconds s"
    if ! "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -seed=1 -timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 \
        -artifact_prefix="$work/crashes/" -print_final_stats=1 "$work/corpus" > "$work/log.txt" 2>&1; then
        echo "fuzz_$target found a fault:"
        tail -40 "$work/log.txt"
        status=1
    else
        grep -E "stat::number_of_executed_units|cov:" "$work/log.txt" | tail -2
    fi
done
if [ $status -eq 0 ]; then echo "fuzzing: $count passed, 0 failed"; else echo "fuzzing: failures above"; fi
exit $status

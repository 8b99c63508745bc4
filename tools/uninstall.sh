#!/bin/sh
# Removes what the last `make install` put, as CMake listed it:
#
#     sh tools/uninstall.sh build/install_manifest.txt [DESTDIR]
#
# DESTDIR is the one that make install was given. Every file of the list goes, then every directory that held one once it is
# empty: our own (a path with a quillox component) always, and under a
# staging DESTDIR every directory up to DESTDIR itself, so that a staged
# install leaves nothing behind. The system's own directories (/usr/local/bin
# and the like) stay.
set -eu
manifest=$1
stage=${2:-}
stage=${stage%/}
if [ ! -f "$manifest" ]; then
    echo "Nothing to uninstall: $manifest is missing (make install writes it)."
    exit 0
fi
ours() {
    if [ -n "$stage" ]; then
        case "$1" in "$stage"/*) return 0 ;; esac
    fi
    case "$1" in
    */quillox | */quillox/*) true ;;
    *) false ;;
    esac
}
# The list names the installed paths without DESTDIR; its last line has no
# newline.
while IFS= read -r file || [ -n "$file" ]; do
    [ -n "$file" ] || continue
    file=$stage$file
    if [ -e "$file" ] || [ -L "$file" ]; then
        echo "-- Removing: $file"
        rm -f -- "$file"
    fi
done <"$manifest"
while IFS= read -r file || [ -n "$file" ]; do
    [ -n "$file" ] || continue
    dir=$(dirname -- "$stage$file")
    while ours "$dir" && rmdir -- "$dir" 2>/dev/null; do
        dir=$(dirname -- "$dir")
    done
done <"$manifest"

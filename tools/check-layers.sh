#!/bin/sh
# The layering of platform/: a file includes headers of its own layer or of
# one below it (text, program, console, dos, terminal, bottom first), and
# platform/dos/host_path.h only from inside platform/dos/. Prints every
# include that breaks the rule and fails when there is one.
#
#   sh tools/check-layers.sh [source-root]
set -eu
cd "${1:-$(dirname "$0")/..}"
layers="text program console dos terminal"

rank() {  # rank LAYER: its place from the bottom, 0 when it is no layer
    n=1
    for layer in $layers; do
        [ "$layer" = "$1" ] && { echo $n; return; }
        n=$((n + 1))
    done
    echo 0
}

broken=0
for file in $(find platform poster installer screen shell tests -name '*.cpp' -o -name '*.h' | sort); do
    own=0
    case $file in platform/*/*) own=$(rank "$(echo "$file" | cut -d/ -f2)") ;; esac
    for header in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(platform\/[^"]*\)".*/\1/p' "$file"); do
        case $header in
        platform/dos/host_path.h)
            case $file in platform/dos/*) ;; *) echo "$file: includes $header, internal to platform/dos/"; broken=1 ;; esac ;;
        esac
        [ "$own" -gt 0 ] || continue
        theirs=$(rank "$(echo "$header" | cut -d/ -f2)")
        if [ "$theirs" -eq 0 ] || [ "$theirs" -gt "$own" ]; then
            echo "$file: includes $header, a layer above its own"
            broken=1
        fi
    done
done
exit $broken

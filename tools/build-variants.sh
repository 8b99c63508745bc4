#!/bin/sh
# Builds the two programs as users and packagers do: Release, and build
# type None with Debian's hardened flags (dpkg-buildflags), each with g++
# and with clang++, in scratch build folders. Each build must succeed, and
# its programs must answer --version.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quillox-variants.XXXXXX")
trap 'rm -rf "$work"' EXIT
for compiler in g++ clang++; do
    for variant in Release hardened; do
        build="$work/$compiler-$variant"
        echo "== $compiler, $variant"
        if [ "$variant" = hardened ]; then
            env CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
                LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
                cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_COMPILER="$compiler" >/dev/null
        else
            cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$compiler" >/dev/null
        fi
        cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >"$build.log" 2>&1 || { cat "$build.log"; exit 1; }
        "$build/poster/quillox" --version
        "$build/installer/quillox-install" --version
    done
done

#!/bin/sh
# Builds the Debian package from a clean copy of the sources (no build
# folders, no .git), checks it with lintian (no errors allowed) and checks
# that it holds both programs, their manual pages and the user's manual.
# The package is left in build-package/.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
for tool in dpkg-buildpackage dh lintian; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing: sh tools/install-packages.sh test" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/quillox-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/quillox"
(cd "$here" && tar --exclude='./build' --exclude='./build-*' --exclude='./.git' -cf - .) | tar -xf - -C "$work/quillox"
(cd "$work/quillox" && dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; exit 1; }
deb=$(ls "$work"/quillox_*.deb)
lintian --fail-on error "$work"/quillox_*.changes
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/quillox ./usr/bin/quillox-install ./usr/share/man/man1/quillox.1.gz \
    ./usr/share/man/man1/quillox-install.1.gz ./usr/share/doc/quillox/Quillox.doc \
    ./usr/share/doc/quillox/examples/crashmail/crashmail.prefs; do
    echo "$contents" | grep -q " $path\$" || { echo "$deb lacks $path" >&2; exit 1; }
done
mkdir -p "$here/build-package"
cp "$deb" "$here/build-package/"
echo "Package: build-package/$(basename "$deb")"

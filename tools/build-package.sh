#!/bin/sh
# Builds the Debian source and binary packages as an upload is built: the
# upstream tarball from git archive (tools/make-dist.sh) as
# quillox_VERSION.orig.tar.gz, unpacked, debian/ added, then
# dpkg-buildpackage -us -uc on it (the test suite runs in the build unless DEB_BUILD_OPTIONS has
# nocheck). Checks the manual pages with mandoc -Tlint, the packages with
# lintian --pedantic, info and experimental tags included (any tag that
# debian/*lintian-overrides does not explain fails), and that the binary package holds both programs, their
# manual pages and the user's manual. The packages are left in
# build-package/.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
for tool in dpkg-buildpackage dh lintian mandoc git; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing: sh tools/install-packages.sh package" >&2; exit 1; }
done
mandoc -Tlint -W style "$here/doc/quillox.1" "$here/doc/quillox-install.1"

version=$(cd "$here" && dpkg-parsechangelog -S Version)
upstream=${version%-*}
work=$(mktemp -d "${TMPDIR:-/tmp}/quillox-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
tarball=$(sh "$here/tools/make-dist.sh" "$work")
[ "$(basename "$tarball")" = "quillox-$upstream.tar.gz" ] ||
    { echo "the changelog's version $version is not the sources' ($tarball)" >&2; exit 1; }
mv "$tarball" "$work/quillox_$upstream.orig.tar.gz"
tar -xzf "$work/quillox_$upstream.orig.tar.gz" -C "$work"
cp -R "$here/debian" "$work/quillox-$upstream/"
echo "Building quillox $version in $work (the log: build.log)"
(cd "$work/quillox-$upstream" && dpkg-buildpackage -us -uc) >"$work/build.log" 2>&1 ||
    { tail -60 "$work/build.log"; exit 1; }
grep -E '^(100% tests passed|[0-9]+% tests passed)' "$work/build.log" || echo "(the test suite did not run: nocheck)"

changes=$(ls "$work"/quillox_"$version"_*.changes)
lintian --pedantic --display-info --display-experimental \
    --fail-on error,warning,info,pedantic,experimental "$changes"
deb=$(ls "$work"/quillox_"$version"_*.deb)
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/quillox ./usr/bin/quillox-install ./usr/share/man/man1/quillox.1.gz \
    ./usr/share/man/man1/quillox-install.1.gz ./usr/share/doc/quillox/Quillox.doc \
    ./usr/share/doc/quillox/copyright ./usr/share/doc/quillox/examples/crashmail/crashmail.prefs \
    ./usr/share/doc/quillox/examples/binkd/announce.ctl ./usr/share/doc/quillox/examples/binkd/nopost.ctl \
    ./usr/share/doc/quillox/examples/binkd/links ./usr/share/doc/quillox/examples/husky/config \
    ./usr/share/doc/quillox/examples/logrotate/quillox ./usr/share/doc/quillox/examples/templates/table.tpl \
    ./usr/share/doc/quillox/examples/read-packet.sh; do
    echo "$contents" | grep -q " $path\$" || { echo "$deb lacks $path" >&2; exit 1; }
done

rm -rf "$here/build-package"
mkdir -p "$here/build-package"
for file in "$work"/quillox_* "$work"/quillox-dbgsym_*; do
    [ -f "$file" ] && cp "$file" "$here/build-package/"
done
cp "$work/build.log" "$here/build-package/"
echo "Packages in build-package/:"
(cd "$here/build-package" && ls quillox_*)

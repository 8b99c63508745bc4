#!/bin/sh
# The source package as a Debian build daemon and a user's system meet it:
#
#     sh tools/check-clean-chroot.sh build-package/quillox_1.3-1.dsc
#
# 1. A clean chroot of the host's Debian release (mmdebstrap
#    --variant=buildd), from the Debian archive that the host's apt uses,
#    with the build dependencies that debian/control declares and nothing
#    else (apt-get build-dep ./). An ordinary user builds the package there
#    with its test suite, as a build daemon does: without network (a network
#    namespace with the loopback interface only), without a terminal, and
#    with an ordinary user's PATH (no sbin directories).
# 2. A --variant=minbase chroot, the built package installed with its
#    Depends only: both programs' --version and --help, then the
#    autopkgtests (debian/tests: the example node, the installed examples)
#    as an ordinary user.
#
# Each chroot is made afresh and thrown away (nothing is cached: the whole
# check takes a few minutes, most of them the build). Needs root
# (mmdebstrap --mode=root, chroot, unshare) and mmdebstrap and iproute2.
# JOBS sets the build's parallel=N (the number of processors by default).
set -eu
dsc=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[ -f "$dsc" ] || { echo "usage: $0 SOURCE.dsc" >&2; exit 64; }
[ "$(id -u)" -eq 0 ] || { echo "the clean-chroot check needs root (mmdebstrap --mode=root)" >&2; exit 1; }
for tool in mmdebstrap dpkg-source ip unshare; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing: sh tools/install-packages.sh ci" >&2; exit 1; }
done

# The Debian archive as the host's apt knows it: every deb index whose
# Release file says Origin Debian, one line per site and suite.
sources=$(apt-get indextargets --format '$(TARGET_OF) $(ORIGIN) $(SITE) $(RELEASE) $(COMPONENT)' |
    awk '$1 == "deb" && $2 == "Debian" && !seen[$3 " " $4 " " $5]++ { c[$3 " " $4] = c[$3 " " $4] " " $5 }
         END { for (s in c) print "deb " s c[s] }' | sort)
[ -n "$sources" ] || { echo "apt knows no Debian archive here (apt-get update first)" >&2; exit 1; }
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || { echo "no VERSION_CODENAME in /etc/os-release" >&2; exit 1; }
# The host's apt settings that decide whether it reaches the archive at all.
set --
for option in Acquire::Check-Valid-Until Acquire::Check-Date Acquire::http::Proxy Acquire::https::Proxy; do
    value=$(apt-config dump "$option" | sed -n "s/^$option \"\(.*\)\";\$/\1/p")
    [ -z "$value" ] || set -- "$@" --aptopt="$option \"$value\""
done
echo "Archive ($suite):"
echo "$sources" | sed 's/^/    /'

work=$(mktemp -d "${TMPDIR:-/tmp}/quillox-chroot.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "$sources" >"$work/sources.list"
dpkg-source --no-check -x "$dsc" "$work/src" >/dev/null
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir "$work/out"

started=$(date +%s)
echo "== Building in a clean $suite buildd chroot"
# shellcheck disable=SC2016
mmdebstrap --mode=root --variant=buildd "$@" \
    --customize-hook='mkdir "$1/build" && cp -R "'"$work"'/src" "$1/build/quillox"' \
    --chrooted-customize-hook='useradd --create-home builder && chown -R builder: /build &&
        cd /build/quillox && apt-get build-dep -y ./' \
    --customize-hook='setsid --wait unshare --net sh -c "ip link set lo up &&
        chroot \"\$1\" runuser -u builder -- env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/games HOME=/home/builder USER=builder LOGNAME=builder \
            DEB_BUILD_OPTIONS=parallel='"$jobs"' sh -c \"cd /build/quillox && dpkg-buildpackage -us -uc -b\"" sh "$1" </dev/null' \
    --customize-hook='cp "$1"/build/*.deb "$1"/build/*.buildinfo "'"$work"'/out/"' \
    "$suite" /dev/null "$work/sources.list" >"$work/build.log" 2>&1 || { tail -80 "$work/build.log"; exit 1; }
grep -E '^[0-9]+% tests passed' "$work/build.log" || { tail -40 "$work/build.log"; echo "the test suite did not run in the build" >&2; exit 1; }
built=$(date +%s)
echo "   built in $((built - started)) s:" $(cd "$work/out" && ls ./*.deb)

echo "== Installing into a minbase chroot with the package's Depends only"
# shellcheck disable=SC2016
mmdebstrap --mode=root --variant=minbase "$@" \
    --customize-hook='mkdir "$1/check" && cp "'"$work"'"/out/quillox_*.deb "$1/check/" &&
        cp -R "'"$work"'/src/debian" "'"$work"'/src/examples" "$1/check/"' \
    --chrooted-customize-hook='apt-get install -y --no-install-recommends /check/*.deb &&
        for program in quillox quillox-install; do
            $program --version && $program --help >/dev/null || { echo "$program failed" >&2; exit 1; }
        done &&
        useradd --create-home tester && chown -R tester: /check &&
        cd /check && for test in example-node examples; do
            runuser -u tester -- env AUTOPKGTEST_TMP="$(runuser -u tester -- mktemp -d)" sh debian/tests/$test || exit 1
        done' \
    "$suite" /dev/null "$work/sources.list" >"$work/install.log" 2>&1 || { tail -60 "$work/install.log"; exit 1; }
grep -E '^(quillox|quillox-install) [0-9]|^example-node:|^examples:' "$work/install.log"
echo "   checked in $(($(date +%s) - built)) s; the whole check took $(($(date +%s) - started)) s"

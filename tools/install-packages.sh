#!/bin/sh
# Installs the Debian packages that a step needs, when they are missing:
#
#     sh tools/install-packages.sh build   # the two programs (make build, make example)
#     sh tools/install-packages.sh test    # and the test suite (make test)
#     sh tools/install-packages.sh package # and the Debian packages (make package)
#     sh tools/install-packages.sh ci      # everything .ci/run runs
#
# As root through apt-get, else through sudo; when neither can be used it
# stops at once with the one apt-get line to run. While another apt holds
# the lock (unattended-upgrades at boot), it waits for it up to five
# minutes. On a system without dpkg it checks nothing and leaves the build
# to say what it lacks.
set -eu

# ---- Package lists: add a package to the first step that needs it. ----
# The two programs: compiler, build tools, and the libraries they link
# (the installer asks terminfo whether a terminal places its cursor; the
# poster reads a received archive's FILE_ID.DIZ through libarchive).
BUILD_PACKAGES="g++ cmake make ninja-build libncurses-dev libarchive-dev"
# The tests: GoogleTest; faketime for the fixed clock; crashmail and binkd,
# the tosser and mailer that take our packets; tmux, the terminal the
# installer is driven on; man, which checks the manual pages; tic and
# localedef with the charmaps, for the terminals and locales the terminal
# tests make of their own; strace, whose fault injection stops --done runs
# at every rename, unlink and fsync; python3-samba, whose own packing makes
# the DOS attributes that Samba stores, for the tests that read them;
# python3 (zipfile, tarfile) and bsdtar, which make the archives whose
# FILE_ID.DIZ the poster reads; logrotate, which rotates the poster's log
# by the example's configuration.
TEST_PACKAGES="libgtest-dev faketime crashmail binkd tmux man-db ncurses-bin locales strace python3-samba"
TEST_PACKAGES="$TEST_PACKAGES python3 libarchive-tools logrotate"
# The Debian packages (make package, which runs the tests in the build too):
# debhelper, the build tools, git for the upstream tarball, lintian and
# mandoc for the checks.
PACKAGE_PACKAGES="debhelper dpkg-dev git lintian mandoc"
# .ci/run beyond these: clang and its fuzzer runtime; clang-format, which
# checks the style; mmdebstrap and ip
# (iproute2) for the clean-chroot build.
CI_PACKAGES="clang libclang-rt-14-dev clang-format mmdebstrap iproute2"
# ------------------------------------------------------------------------

case "${1:-}" in
build) wanted=$BUILD_PACKAGES ;;
test) wanted="$BUILD_PACKAGES $TEST_PACKAGES" ;;
package) wanted="$BUILD_PACKAGES $TEST_PACKAGES $PACKAGE_PACKAGES" ;;
ci) wanted="$BUILD_PACKAGES $TEST_PACKAGES $PACKAGE_PACKAGES $CI_PACKAGES" ;;
*) echo "usage: $0 build|test|package|ci" >&2; exit 64 ;;
esac

command -v dpkg-query >/dev/null 2>&1 || exit 0

installed() {
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

missing=""
for package in $wanted; do
    installed "$package" || missing="$missing $package"
done
# The tests run programs in the C.UTF-8 locale.
if { [ "$1" = test ] || [ "$1" = ci ]; } && ! locale -a 2>/dev/null | grep -qi '^c\.utf-\?8$'; then
    missing="$missing locales"
fi
[ -n "$missing" ] || exit 0

echo "Missing Debian packages:$missing"
if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root="sudo"
else
    echo "Neither root nor sudo: as root, run" >&2
    echo "    apt-get install -y$missing" >&2
    exit 1
fi
# shellcheck disable=SC2086
# apt-get install waits for dpkg's lock itself (DPkg::Lock::Timeout);
# apt-get update does not wait for the lock of the package lists, so it is
# tried again every 5 seconds while another apt holds that lock.
apt_get() {
    log=$(mktemp)
    waited=0
    while :; do
        { $as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 "$@" 2>&1
          echo "$?" >"$log.status"; } | tee "$log"
        status=$(cat "$log.status")
        if [ "$status" -ne 0 ] && grep -q 'Could not get lock' "$log" && [ "$waited" -lt 300 ]; then
            echo "Another apt holds the lock; waiting for it..."
            sleep 5
            waited=$((waited + 5))
            continue
        fi
        rm -f "$log" "$log.status"
        return "$status"
    done
}
if ! { apt_get update && apt_get install -y $missing; }; then
    echo "The packages could not be installed; as root, run" >&2
    echo "    apt-get install -y$missing" >&2
    exit 1
fi

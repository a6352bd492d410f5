#!/usr/bin/env bash
# The Debian package on this machine (as root, as CI runs):
#
#   - dpkg -i installs it: the modules in /usr/lib/vst3 and /usr/lib/clap, the license as the
#     copyright file, nothing else;
#   - its dependencies are exactly the libraries the modules load: every library a module is
#     linked against or opens at run time is in a package it depends on, and every package it
#     depends on provides one of them;
#   - the installed (stripped) CLAP module passes the CLAP host test;
#   - Debian's Ardour finds the installed VST3 and runs it (ArdourSessionTest.sh;
#     NIMBARA_SKIP_ARDOUR=1 skips it);
#   - dpkg -r removes it and leaves nothing behind.
#
#   bash Tests/Packaging/DebianPackageTest.sh PACKAGE.deb [nimbara-clap-host-test]
set -euo pipefail
cd "$(dirname "$0")/../.."

deb=$(realpath "$1")
clap_host=${2:-}

if [ "$(id -u)" != 0 ]; then
    echo "The package test installs into /usr/lib: run it as root." >&2
    exit 2
fi

pkg=$(dpkg-deb -f "$deb" Package)
vst3_bundle=/usr/lib/vst3/Nimbara.vst3
vst3_so=$vst3_bundle/Contents/x86_64-linux/Nimbara.so
clap=/usr/lib/clap/Nimbara.clap

scratch=$(mktemp -d -t nimbara-deb.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

source Tests/Packaging/Checks.sh

installed() { [ "$(dpkg-query -W -f='${Status}' "$pkg" 2> /dev/null || true)" = "install ok installed" ]; }

# A copy installed before would hide what this package does.
if installed; then
    echo "Removing the $pkg installed before the test"
    dpkg -r "$pkg" > /dev/null
fi

echo "== dpkg -i"
check "dpkg -i installs $(basename "$deb")" dpkg -i "$deb"
check "dpkg lists $pkg as installed" installed

expected_files="/usr/lib/clap/Nimbara.clap
$vst3_so
/usr/share/doc/$pkg/changelog.Debian.gz
/usr/share/doc/$pkg/changelog.gz
/usr/share/doc/$pkg/copyright"
listed_files() { [ "$(dpkg -L "$pkg" | while read -r f; do [ -f "$f" ] && echo "$f"; done | sort)" = "$expected_files" ]; }
check "it installs the two modules and its documents, nothing else" listed_files
licensed() { grep -q '^License: GPL-3+$' "$1" && grep -q '/usr/share/common-licenses/GPL-3' "$1" && test -f /usr/share/common-licenses/GPL-3; }
check "the copyright file gives the license, GPL-3 or later, and where its text is" licensed "/usr/share/doc/$pkg/copyright"

echo "== dependencies"
modules=("$vst3_so" "$clap")
depends=$(dpkg-query -W -f='${Depends}' "$pkg" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
echo "   Depends: $(echo $depends)"

# Every library a module names: linked (NEEDED) or opened by soname at run time.
linked=$(for m in "${modules[@]}"; do objdump -p "$m" | awk '$1 == "NEEDED" { print $2 }'; done | sort -u)
opened=$(strings -a "${modules[@]}" | grep -E '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' | sort -u)
# The package that owns a library, found by its soname.
source Build/library-owner.sh
resolves() { ldd "$1" > /dev/null && [ -z "$(ldd "$1" | grep 'not found' || true)" ]; }
for m in "${modules[@]}"; do
    check "every library $(basename "$m") is linked against resolves" resolves "$m"
done
owners=
for soname in $linked $opened; do
    owner=$(owner_of "$soname" || true)
    check "$soname comes from a package $pkg depends on (${owner:-none})" grep -qx "${owner:-none}" <<< "$depends"
    owners="$owners $owner"
done
for dependency in $depends; do
    check "$dependency provides a library the modules load" grep -qw -- "$dependency" <<< "$owners"
done

if [ -n "$clap_host" ]; then
    echo "== the installed CLAP module"
    home=$scratch/clap-home
    mkdir -p "$home"
    check "the CLAP host test passes on $clap" \
        env HOME="$home" NIMBARA_CLAP_MODULE="$clap" "$clap_host" --gtest_brief=1
fi

if [ "${NIMBARA_SKIP_ARDOUR:-0}" != 1 ]; then
    echo "== Ardour"
    check "Ardour finds the installed VST3 and runs it" bash Tests/Packaging/ArdourSessionTest.sh "$vst3_bundle"
else
    echo "== Ardour skipped (NIMBARA_SKIP_ARDOUR=1)"
fi

echo "== dpkg -r"
check "dpkg -r removes $pkg" dpkg -r "$pkg"
check "dpkg no longer lists it as installed" test "$(dpkg-query -W -f='${Status}' "$pkg" 2> /dev/null || true)" != "install ok installed"
check "the modules and the bundle are gone" test ! -e "$vst3_bundle" -a ! -e "$clap"
check "its documents are gone" test ! -e "/usr/share/doc/$pkg"

if [ $failures -gt 0 ]; then
    echo "$failures package checks failed"
    exit 1
fi
echo "all package checks passed"

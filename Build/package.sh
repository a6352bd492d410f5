#!/usr/bin/env bash
# Builds the release packages into dist/ (or --out DIR), from the Release builds it makes or updates
# first (cmake-build/ for Linux, Build/windows.sh's cmake-build-win/ for Windows):
#
#   Nimbara-<version>-windows-x64.msi   installs Nimbara.vst3 into C:\Program Files\Common Files\VST3\
#                                       and Nimbara.clap into C:\Program Files\Common Files\CLAP\
#   Nimbara-<version>-windows-x64.zip   the same two modules, the license and INSTALL.txt
#   nimbara_<version>_amd64.deb         /usr/lib/vst3/Nimbara.vst3 and /usr/lib/clap/Nimbara.clap
#   SHA256SUMS                          the SHA-256 sum of every other file in the folder
#
#   bash Build/package.sh [--only deb|windows] [--version X.Y.Z] [--out DIR]
#
# The version is the project's (CMakeLists.txt). --version overrides what the packages call
# themselves (file names, installer and package versions) without rebuilding: the upgrade test
# makes an "earlier" installer of the same modules with it. Every tool comes from Debian.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

only=all
version=
out=$root/dist
while [ $# -gt 0 ]; do
    case "$1" in
        --only) only=$2; shift 2 ;;
        --version) version=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        *) echo "usage: $0 [--only deb|windows] [--version X.Y.Z] [--out DIR]" >&2; exit 2 ;;
    esac
done
case "$only" in all | deb | windows) ;; *) echo "--only takes deb or windows" >&2; exit 2 ;; esac

bash Build/deps-package.sh

#-------------------------------------------------------------------------------------------------
# The builds.

build=${NIMBARA_BUILD_DIR:-cmake-build}
win_build=${NIMBARA_WIN_BUILD_DIR:-cmake-build-win}

project_version()
{
    sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

if [ "$only" != windows ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
    cmake --build "$build" -j2 --target Nimbara_VST3 Nimbara_CLAP
    built_version=$(project_version "$build")
fi
if [ "$only" != deb ]; then
    NIMBARA_WIN_BUILD_DIR=$win_build bash Build/windows.sh nimbara-windows-modules > /dev/null
    built_version=$(project_version "$win_build")
fi

version=${version:-$built_version}
if ! [[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
    echo "version '$version' is not of the form X.Y.Z" >&2
    exit 2
fi
echo "Packaging Nimbara $version into $out"

# A full run leaves no package of an earlier one behind (the sums cover the whole folder).
mkdir -p "$out"
out=$(cd "$out" && pwd)
if [ "$only" = all ]; then
    rm -f "$out"/Nimbara-*-windows-x64.msi "$out"/Nimbara-*-windows-x64.zip "$out"/nimbara_*_amd64.deb "$out"/SHA256SUMS
fi
work=$(mktemp -d -t nimbara-package.XXXXXX)
trap 'rm -rf "$work"' EXIT

#-------------------------------------------------------------------------------------------------
# Windows: the MSI and the zip.

if [ "$only" != deb ]; then
    win=$win_build/Nimbara_artefacts/Release
    vst3_dll=$win/VST3/Nimbara.vst3/Contents/x86_64-win/Nimbara.vst3
    clap_dll=$win/CLAP/Nimbara.clap

    # One product code per version, so the same version always builds the same product; the
    # upgrade code never changes: it is how Windows Installer finds an earlier Nimbara to replace.
    product_code=$(python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID("6f1c0b52-3f0e-4d55-9a56-2f3e4c1b7d10"), "Nimbara " + sys.argv[1])).upper())' "$version")

    # wixl takes the files from beside the source.
    msi=$out/Nimbara-$version-windows-x64.msi
    mkdir -p "$work/msi/win64"
    cp Build/Installer/Nimbara.wxs "$work/msi/"
    cp "$vst3_dll" "$clap_dll" "$work/msi/win64/"
    (cd "$work/msi" && wixl --arch x64 -D Version="$version" -D ProductCode="$product_code" -o "$msi" Nimbara.wxs)
    echo "Built $msi"

    # The zip unpacks into one folder; Windows users read text files with CRLF line ends.
    folder=$work/zip/Nimbara-$version
    mkdir -p "$folder/Nimbara.vst3/Contents/x86_64-win"
    cp "$vst3_dll" "$folder/Nimbara.vst3/Contents/x86_64-win/"
    cp "$clap_dll" "$folder/"
    sed 's/$/\r/' LICENSE > "$folder/LICENSE.txt"
    sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' Build/Installer/INSTALL.txt > "$folder/INSTALL.txt"
    zip_file=$out/Nimbara-$version-windows-x64.zip
    rm -f "$zip_file"
    (cd "$work/zip" && zip -qrX "$zip_file" "Nimbara-$version")
    echo "Built $zip_file"
fi

#-------------------------------------------------------------------------------------------------
# Debian.

if [ "$only" != windows ]; then
    linux=$build/Nimbara_artefacts/Release
    pkg=nimbara
    stage=$work/deb
    doc=$stage/usr/share/doc/$pkg
    mkdir -p "$stage/DEBIAN" "$stage/usr/lib/vst3" "$stage/usr/lib/clap" "$doc"
    cp -R "$linux/VST3/Nimbara.vst3" "$stage/usr/lib/vst3/"
    cp "$linux/CLAP/Nimbara.clap" "$stage/usr/lib/clap/"
    modules=("$stage/usr/lib/vst3/Nimbara.vst3/Contents/x86_64-linux/Nimbara.so" "$stage/usr/lib/clap/Nimbara.clap")

    # As Debian's own packages ship shared objects: stripped, not executable.
    for module in "${modules[@]}"; do
        strip --strip-unneeded --remove-section=.comment --remove-section=.note "$module"
        chmod 0644 "$module"
    done

    # Dependencies, derived from the modules: the libraries they are linked against (with the
    # minimum versions dpkg-shlibdeps reads from the libraries' symbols files), and the ones the
    # framework opens at run time by their sonames (the X11 libraries behind the editor window).
    mkdir -p "$work/shlibs/debian"
    printf 'Source: %s\n\nPackage: %s\nArchitecture: amd64\n' "$pkg" "$pkg" > "$work/shlibs/debian/control"
    linked=$(cd "$work/shlibs" && dpkg-shlibdeps -O "${modules[@]/#/-e}" 2> "$work/shlibdeps.log" | sed -n 's/^shlibs:Depends=//p')
    [ -n "$linked" ] || { cat "$work/shlibdeps.log" >&2; echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }

    source Build/library-owner.sh
    opened=()
    while read -r soname; do
        owner=$(owner_of "$soname") || { echo "$soname, which the modules name, belongs to no installed package" >&2; exit 1; }
        opened+=("$owner")
    done < <(strings -a "${modules[@]}" | grep -E '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' | sort -u)

    # A package already named (with its minimum version) is not named again.
    depends=$linked
    named=$(tr ',' '\n' <<< "$linked" | sed 's/^ *//; s/ .*//')
    for owner in $(printf '%s\n' "${opened[@]}" | sort -u); do
        grep -qxF "$owner" <<< "$named" || depends="$depends, $owner"
    done

    # The license as the package's copyright file, in Debian's machine-readable form. Debian
    # keeps the GPL's text in /usr/share/common-licenses, and policy (and lintian) want packages
    # to point there instead of carrying another copy.
    year=$(date -u -d "@$(git log -1 --format=%ct 2> /dev/null || date +%s)" +%Y)
    cat > "$doc/copyright" << COPYRIGHT
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Nimbara
Upstream-Contact: Orlith <https://orlith.com>
Source: https://orlith.com

Files: *
Copyright: ${year} Orlith
License: GPL-3+

License: GPL-3+
 This program is free software: you can redistribute it and/or modify it
 under the terms of the GNU General Public License as published by the Free
 Software Foundation, either version 3 of the License, or (at your option)
 any later version.
 .
 This program is distributed in the hope that it will be useful, but WITHOUT
 ANY WARRANTY; without even the implied warranty of MERCHANTABILITY or
 FITNESS FOR A PARTICULAR PURPOSE. See the GNU General Public License for
 more details.
 .
 On Debian systems, the complete text of the GNU General Public License
 version 3 can be found in "/usr/share/common-licenses/GPL-3".
 .
 Nimbara is built with JUCE, used under the same license.
COPYRIGHT
    gzip -9nc CHANGELOG.md > "$doc/changelog.gz"
    {
        echo "$pkg ($version) unstable; urgency=medium"
        echo
        echo "  * Release $version; see changelog.gz for what it offers."
        echo
        echo " -- Orlith <packages@orlith.com>  $(date -R -d "@$(git log -1 --format=%ct 2> /dev/null || date +%s)")"
    } | gzip -9n > "$doc/changelog.Debian.gz"
    find "$stage/usr" -type d -exec chmod 0755 {} +
    find "$stage/usr/share" -type f -exec chmod 0644 {} +

    cat > "$stage/DEBIAN/control" << EOF
Package: $pkg
Version: $version
Architecture: amd64
Maintainer: Orlith <packages@orlith.com>
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Section: sound
Priority: optional
Homepage: https://orlith.com
Description: stereo reverb and spatial effect (VST3 and CLAP plug-ins)
 Nimbara is a stereo algorithmic reverb with three characters (Room, Hall,
 Cave): predelay, diffusion, a modulated feedback delay network, low and high
 cut, damping and stereo width, and the Epic Engine for movement, longer decay,
 saturation and shimmer. Presets are kept in banks of files.
 .
 This package installs the VST3 plug-in into /usr/lib/vst3 and the CLAP
 plug-in into /usr/lib/clap, where audio workstations look for them.
EOF
    (cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"
    chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

    deb=$out/${pkg}_${version}_amd64.deb
    dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" > /dev/null
    echo "Built $deb (Depends: $depends)"

    # Lintian's errors fail the build; its warnings are printed.
    lintian --tag-display-limit 0 "$deb" | tee "$work/lintian.log" || true
    if grep -q '^E:' "$work/lintian.log"; then
        echo "lintian reports errors in $deb" >&2
        exit 1
    fi
fi

#-------------------------------------------------------------------------------------------------

(cd "$out" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | sort | xargs -r sha256sum > SHA256SUMS)
echo "Wrote $out/SHA256SUMS"

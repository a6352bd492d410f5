#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh 64-bit prefix:
#
#   1. an installer of the same modules with a lower version (Build/package.sh --version) installs
#      silently and registers itself;
#   2. the current installer upgrades it in place: one uninstall entry, with the current version and
#      the publisher, and the current modules in the standard folders;
#   3. the Windows test hosts load both modules from those folders and process audio;
#   4. uninstalling removes both modules, the bundle's folders and the uninstall entry, and leaves
#      the bank folder and every file in it as they were.
#
#   bash Tests/Packaging/WindowsInstallerTest.sh CURRENT.msi WINDOWS-BUILD-DIR
#
# The hosts come from WINDOWS-BUILD-DIR (Build/test-windows.sh builds them); they run with no
# display, so their editor checks are skipped here (Build/test-windows.sh runs those).
set -euo pipefail
cd "$(dirname "$0")/../.."

current_msi=$(realpath "$1")
win_build=$(realpath "$2")

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win_build/CMakeCache.txt")
IFS=. read -r major minor patch <<< "$version"
if [ "$patch" -gt 0 ]; then
    lower=$major.$minor.$((patch - 1))
elif [ "$minor" -gt 0 ]; then
    lower=$major.$((minor - 1)).0
else
    lower=$((major - 1)).0.0
fi

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

scratch=$(mktemp -d -t nimbara-installer.XXXXXX)
export WINEDEBUG=-all WINEPREFIX=$scratch/prefix
unset DISPLAY NIMBARA_REQUIRE_DISPLAY NIMBARA_SCREENSHOT_DIR
cleanup()
{
    "$wineserver" -k 2> /dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

source Tests/Packaging/Checks.sh

bash Build/package.sh --only windows --version "$lower" --out "$scratch/lower" > "$scratch/lower.log"
lower_msi=$scratch/lower/Nimbara-$lower-windows-x64.msi

start=$SECONDS
"$wine" wineboot --init > /dev/null 2>&1
echo "Wine prefix ready in $((SECONDS - start)) s"

drive_c=$WINEPREFIX/drive_c
common="$drive_c/Program Files/Common Files"
vst3_bundle="$common/VST3/Nimbara.vst3"
vst3_dll="$vst3_bundle/Contents/x86_64-win/Nimbara.vst3"
clap_dll="$common/CLAP/Nimbara.clap"
built=$win_build/Nimbara_artefacts/Release

appdata=$("$wine" cmd /c 'echo %APPDATA%' 2> /dev/null | tr -d '\r')
bank_folder=$("$wine" winepath -u "$appdata\\Orlith\\Kestrune Series\\Nimbara" 2> /dev/null)

# A bank of the user's own, there before anything is installed.
mkdir -p "$bank_folder"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<NimbaraBank name="Mine" version="1"/>\n' > "$bank_folder/Mine.nmbk"
mine_sum=$(sha256sum < "$bank_folder/Mine.nmbk")

windows_path()
{
    "$wine" winepath -w "$1" 2> /dev/null
}

msiexec()
{
    "$wine" msiexec "$1" "$(windows_path "$2")" /qn > /dev/null 2>&1
}

# Runs a test host with its output kept, shown when it fails.
host()
{
    local log=$scratch/host.log
    "$@" > "$log" 2>&1 && return 0
    cat "$log"
    return 1
}

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# "<key> <DisplayVersion> <Publisher>" for every uninstall entry named Nimbara.
nimbara_entries()
{
    local key
    "$wine" reg query "$uninstall_key" 2> /dev/null | tr -d '\r' | grep -i '\\Uninstall\\' | while read -r key; do
        local values
        values=$("$wine" reg query "$key" 2> /dev/null | tr -d '\r')
        if grep -qE '^ +DisplayName +REG_SZ +Nimbara$' <<< "$values"; then
            echo "${key##*\\} $(sed -n 's/^ *DisplayVersion *REG_SZ *//p' <<< "$values") $(sed -n 's/^ *Publisher *REG_SZ *//p' <<< "$values")"
        fi
    done
}

entry_count() { [ "$(nimbara_entries | wc -l)" = "$1" ]; }
entry_is() { [ "$(nimbara_entries | cut -d' ' -f2-)" = "$1 Orlith" ]; }
installed_modules_are_built() { cmp -s "$vst3_dll" "$built/VST3/Nimbara.vst3/Contents/x86_64-win/Nimbara.vst3" && cmp -s "$clap_dll" "$built/CLAP/Nimbara.clap"; }

echo "== $lower installs"
check "the $lower installer runs silently" msiexec /i "$lower_msi"
check "one uninstall entry, version $lower, publisher Orlith" entry_is "$lower"
check "the modules are in the standard folders" test -f "$vst3_dll" -a -f "$clap_dll"
lower_entry=$(nimbara_entries | cut -d' ' -f1)

# A module that an upgrade failed to replace would keep this content.
echo stale > "$clap_dll"

echo "== $version upgrades $lower"
check "the $version installer runs silently" msiexec /i "$current_msi"
check "exactly one uninstall entry" entry_count 1
check "the entry has version $version and publisher Orlith" entry_is "$version"
check "the $lower entry is gone" test "$(nimbara_entries | cut -d' ' -f1)" != "$lower_entry"
check "the installed modules are the built ones" installed_modules_are_built
check "the user's own bank is untouched" test "$(sha256sum < "$bank_folder/Mine.nmbk")" = "$mine_sum"

echo "== the test hosts load the installed modules"
vst3_windows='C:\Program Files\Common Files\VST3\Nimbara.vst3'
clap_windows='C:\Program Files\Common Files\CLAP\Nimbara.clap'
check "the VST3 host passes on $vst3_windows" host "$wine" "$win_build/Tests/Windows/nimbara-vst3-host.exe" "$vst3_windows"
check "the CLAP host passes on $clap_windows" \
    host env NIMBARA_CLAP_MODULE="$clap_windows" "$wine" "$win_build/Tests/Windows/nimbara-clap-host.exe" --gtest_brief=1

# What the bank folder holds once the plug-in has run: uninstalling must leave exactly this.
bank_files=$(cd "$bank_folder" && find . -type f -print0 | sort -z | xargs -0 sha256sum)

echo "== uninstall"
check "the uninstaller runs silently" msiexec /x "$current_msi"
check "no uninstall entry is left" entry_count 0
check "the VST3 bundle is gone" test ! -e "$vst3_bundle"
check "the CLAP module is gone" test ! -e "$clap_dll"
check "the bank folder and its files are left as they were" \
    test "$(cd "$bank_folder" && find . -type f -print0 | sort -z | xargs -0 sha256sum)" = "$bank_files"
check "the user's own bank is still there" test "$(sha256sum < "$bank_folder/Mine.nmbk")" = "$mine_sum"

echo "Installer tests took $((SECONDS - start)) s"
if [ $failures -gt 0 ]; then
    echo "$failures installer checks failed"
    exit 1
fi
echo "all installer checks passed"

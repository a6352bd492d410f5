#!/usr/bin/env bash
# Cross-builds the Windows modules and the Windows test hosts, then runs the hosts under Wine
# (64-bit, headless, in a throw-away prefix) against the modules. Installs Wine and the MinGW
# toolchain from Debian first. Exit code 0 when every host passed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${NIMBARA_WIN_BUILD_DIR:-cmake-build-win}

bash Build/deps-windows.sh --with-wine "$build"
bash Build/windows.sh nimbara-windows-modules nimbara-windows-hosts

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

export WINEDEBUG=-all
WINEPREFIX=$(mktemp -d -t nimbara-wine.XXXXXX)
export WINEPREFIX
cleanup()
{
    "$wineserver" -k 2> /dev/null || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

start=$SECONDS
"$wine" wineboot --init > /dev/null 2>&1
echo "Wine prefix ready in $((SECONDS - start)) s"

windows_path()
{
    "$wine" winepath -w "$(realpath "$1")" 2> /dev/null
}

artefacts=$build/Nimbara_artefacts/Release
failed=0

# The modules must need no DLL beside them: every import has to be a DLL that Windows itself
# provides (here: one in the fresh prefix's system32), not the MinGW runtime or a library.
check_imports()
{
    local module=$1 dll missing=0
    while read -r dll; do
        if [ -z "$(find "$WINEPREFIX/drive_c/windows/system32" -maxdepth 1 -iname "$dll" -print -quit)" ]; then
            echo "== $(basename "$module") imports $dll, which Windows does not provide"
            missing=1
        fi
    done < <(x86_64-w64-mingw32-objdump -p "$module" | sed -n 's/^[[:space:]]*DLL Name: //p')
    if [ $missing = 0 ]; then
        echo "== $(basename "$module") imports only Windows system DLLs"
    else
        failed=1
    fi
}

run_host()
{
    local name=$1 t=$SECONDS
    shift
    echo "== $name"
    if "$@"; then
        echo "== $name passed in $((SECONDS - t)) s"
    else
        echo "== $name FAILED"
        failed=1
    fi
}

vst3=$artefacts/VST3/Nimbara.vst3
check_imports "$vst3/Contents/x86_64-win/Nimbara.vst3"
run_host nimbara-vst3-host "$wine" "$build/Tests/Windows/nimbara-vst3-host.exe" "$(windows_path "$vst3")"

# The CLAP host is the shared CLAP host test program; it finds the module through the environment.
clap=$artefacts/CLAP/Nimbara.clap
if [ -f "$clap" ]; then
    check_imports "$clap"
    NIMBARA_CLAP_MODULE=$(windows_path "$clap") \
        run_host nimbara-clap-host "$wine" "$build/Tests/Windows/nimbara-clap-host.exe" --gtest_brief=1
fi

echo "Wine tests took $((SECONDS - start)) s"
exit $failed

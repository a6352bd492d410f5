#!/usr/bin/env bash
# Cross-builds the Windows modules and the Windows test hosts, then runs the hosts under Wine
# (64-bit, in a throw-away prefix) against the modules. Installs Wine and the MinGW toolchain from
# Debian first. Exit code 0 when every host passed.
#
# The hosts also open the editor in a Win32 window, and Wine shows windows on an X display: without
# one, the run moves into a private X server from xvfb-run (Build/deps.sh installs it). With no
# display at all the editor checks are skipped. Pictures of the host windows, taken from the X
# server with xwd, go to <build>/wine-screenshots as PNG.
#
#   bash Build/test-windows.sh            build, then run the hosts
#   bash Build/test-windows.sh --hosts    run the hosts only (on the display there is)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${NIMBARA_WIN_BUILD_DIR:-cmake-build-win}

if [ "${1:-}" != --hosts ]; then
    bash Build/deps-windows.sh --with-wine "$build"
    bash Build/windows.sh nimbara-windows-modules nimbara-windows-hosts

    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
        exec xvfb-run -a -s "-screen 0 2400x1500x24" bash "$0" --hosts
    fi
fi

# With a display the editor checks must run, not skip.
if [ -n "${DISPLAY:-}" ]; then
    export NIMBARA_REQUIRE_DISPLAY=1
fi

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

export WINEDEBUG=-all
WINEPREFIX=$(mktemp -d -t nimbara-wine.XXXXXX)
export WINEPREFIX
shots=$build/wine-screenshots
watcher=
cleanup()
{
    [ -n "$watcher" ] && kill "$watcher" 2> /dev/null || true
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

# The hosts offer each editor size for a picture (<name>.ready, see Tests/Windows/HostSupport.h)
# and wait for <name>.taken. The design size and the host-imposed 2000 x 680 window are taken from
# the X server; the hosts' own readings of the screen are kept for every size.
answer_screenshot_offers()
{
    local ready name window
    while :; do
        for ready in "$shots"/*.ready; do
            [ -e "$ready" ] || continue
            name=$(basename "$ready" .ready)
            case $name in
                *-100 | *-host-2000x680)
                    window=$(xwininfo -root -tree | awk '/"Nimbara test host window"/ { print $1; exit }')
                    [ -n "$window" ] && xwd -id "$window" -silent > "$shots/$name.xwd" || true
                    ;;
            esac
            rm -f "$ready"
            touch "$shots/$name.taken"
        done
        sleep 0.1
    done
}

if [ -n "${DISPLAY:-}" ] && command -v xwd > /dev/null && command -v xwininfo > /dev/null; then
    rm -rf "$shots"
    mkdir -p "$shots"
    NIMBARA_SCREENSHOT_DIR=$(windows_path "$shots")
    export NIMBARA_SCREENSHOT_DIR
    answer_screenshot_offers &
    watcher=$!
fi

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

if [ -n "$watcher" ]; then
    kill "$watcher" 2> /dev/null || true
    watcher=
    # Where the X server shows the canvas: the cards of the outer columns start and end 16 design
    # pixels inside the canvas, which sits centred (row 300 crosses both columns), and the
    # background reaches the window's corners.
    for picture in "$shots"/*.xwd; do
        [ -e "$picture" ] || continue
        case $picture in
            *-100.xwd) margin=16 ;;
            *-host-2000x680.xwd) margin=456 ;;
        esac
        python3 Tests/Xvfb/xshot.py cards "$picture" 300 "$margin" || failed=1
        python3 Tests/Xvfb/xshot.py corners "$picture" || failed=1
        python3 Tests/Xvfb/xshot.py png "$picture" "${picture%.xwd}-xwd.png" && rm "$picture"
    done
    for picture in "$shots"/*.ppm; do
        [ -e "$picture" ] || continue
        python3 Tests/Xvfb/xshot.py png "$picture" "${picture%.ppm}.png" && rm "$picture"
    done
    rm -f "$shots"/*.taken
    echo "== pictures of the editor windows in $shots"
fi

echo "Wine tests took $((SECONDS - start)) s"
exit $failed

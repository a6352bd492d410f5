#!/usr/bin/env bash
# The editor in real X11 windows, on the X server and window manager PrivateDisplay.sh starts for
# it (run it through that script):
#  - the CLAP host test embeds the editor in a window of its own, sizes it through the CLAP gui
#    interface (100 %, 75 %, 200 %, a host-imposed 2000 x 680, host scale 2) and checks from the
#    X server's pixels where the canvas sits;
#  - the VST3 host test opens the editor through the framework's VST3 hosting and resizes it;
#  - the standalone app opens its window, and xwd takes a picture of it from the X server;
#  - the unit tests that need a desktop (an editor closed with a dialog open) run.
# Pictures go to OUTPUT_DIR as PNG.
#
# usage: EditorWindowsTest.sh CLAP_HOST_TEST VST3_HOST_TEST STANDALONE UNIT_TESTS OUTPUT_DIR
set -euo pipefail
shopt -s nullglob

clapHost=$1 vst3Host=$2 standalone=$3 unitTests=$4 out=$5
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
for tool in xwd xwininfo python3; do
    command -v "$tool" > /dev/null || { echo "$tool is missing: run Build/deps.sh"; exit 1; }
done
rm -f "$out"/*.png "$out"/*.ppm "$out"/*.xwd

home=$(mktemp -d)
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2> /dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT

failed=0

NIMBARA_SCREENSHOT_DIR=$out HOME=$home "$clapHost" --gtest_filter=ClapModuleTest.EmbedsItsEditorInAnX11HostWindow \
    2>&1 | tee "$out/clap.log" || failed=1
grep -q "SKIPPED" "$out/clap.log" && failed=1

HOME=$home "$vst3Host" --gtest_filter=Vst3HostTest.EditorOpensResizesAtItsRatioAndScalesOnce 2>&1 | tee "$out/vst3.log" \
    || failed=1
grep -q "SKIPPED" "$out/vst3.log" && failed=1

HOME=$home "$unitTests" --gtest_filter='EditorWindowOnScreen.*' 2>&1 | tee "$out/unit.log" || failed=1
grep -q "SKIPPED" "$out/unit.log" && failed=1

for picture in "$out"/*.ppm; do
    python3 "$here/xshot.py" png "$picture" "${picture%.ppm}.png" && rm "$picture"
done

# The standalone app: a top-level window with the editor below the app's own title bar.
HOME=$home "$standalone" > "$out/standalone.log" 2>&1 &
app=$!
window=
for _ in $(seq 1 100); do
    window=$(xwininfo -root -tree | awk '/"Nimbara": \("Nimbara"/ { print $1; exit }')
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "the standalone app showed no window"
    failed=1
else
    sleep 2 # first paint
    # While it starts, the app may replace its window with a new one (the framework makes a new
    # X window when a window's style changes): take the one it shows now.
    window=$(xwininfo -root -tree | awk '/"Nimbara": \("Nimbara"/ { print $1; exit }')
    xwininfo -id "$window" | grep -E "Width|Height"
    xwd -id "$window" -silent > "$out/standalone.xwd"
    height=$(xwininfo -id "$window" | awk '/Height:/ { print $2 }')
    # The row through the middle of the window crosses both columns: 16 px either side of the
    # canvas, inside the frame of the window (the app adds as much on the left as on the right).
    width=$(xwininfo -id "$window" | awk '/Width:/ { print $2 }')
    python3 "$here/xshot.py" cards "$out/standalone.xwd" $((height / 2)) $((16 + (width - 1120) / 2)) || failed=1
    python3 "$here/xshot.py" png "$out/standalone.xwd" "$out/standalone.png" && rm "$out/standalone.xwd"
fi

[ "$failed" = 0 ] && echo "editor windows: all checks passed" || echo "editor windows: FAILED"
exit "$failed"

#!/usr/bin/env bash
# Runs nimbara-monkey on a private X server with a window manager, in a scratch home (where the
# plug-in keeps its bank folder) and a scratch working folder (where the import chooser opens).
#
# usage: run-under-xvfb.sh MONKEY MODULE.vst3 SECONDS SEED [MONKEY OPTIONS...]
set -euo pipefail

monkey=$(realpath "$1") module=$(realpath "$2") seconds=$3 seed=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
twmrc=$here/../../Tests/Xvfb/twmrc
for tool in Xvfb twm; do
    command -v "$tool" > /dev/null || { echo "$tool is missing: run Build/deps.sh"; exit 1; }
done

scratch=$(mktemp -d)
cleanup() {
    [ -n "${wm:-}" ] && kill "$wm" 2> /dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2> /dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# A display of our own from :70 up (never the ambient :0); another test may take a number between
# the look and the start, so a server that does not come up moves on to the next.
display=70
while true; do
    while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 2600x1600x24 -nolisten tcp > "$scratch/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$display" ] && break
        kill -0 "$xvfb" 2> /dev/null || break
        sleep 0.1
    done
    kill -0 "$xvfb" 2> /dev/null && [ -e "/tmp/.X11-unix/X$display" ] && break
    display=$((display + 1))
done
export DISPLAY=":$display"
# twm wants the C locale, and with our rc file never waits for a person to place a window.
LC_ALL=C twm -f "$twmrc" > /dev/null 2>&1 &
wm=$!
sleep 0.5

mkdir -p "$scratch/home" "$scratch/work"
echo "monkey: display $DISPLAY, seed $seed, $seconds s"
status=0
(cd "$scratch/work" && HOME=$scratch/home "$monkey" "$module" --seconds "$seconds" --seed "$seed" "$@") || status=$?
[ "$status" = 0 ] || echo "monkey: FAILED with status $status; reproduce with seed $seed"
exit "$status"

#!/usr/bin/env bash
# Runs a command on an X server of its own: an Xvfb on a free display number from :50 up (never
# a desktop's :0, which the framework falls back to without DISPLAY), with the twm window manager
# unless --bare is given. Windows need the window manager: the framework looks up WM_PROTOCOLS
# only if it already exists, and a bare server fails their properties with BadAtom. --bare gives
# the server a machine without a desktop session might have, for checking that tests ignore it.
#
# usage: PrivateDisplay.sh [--bare] COMMAND [ARGUMENT...]
set -euo pipefail

bare=0
if [ "${1:-}" = --bare ]; then
    bare=1
    shift
fi
[ $# -gt 0 ] || { echo "usage: $0 [--bare] COMMAND [ARGUMENT...]" >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)
tools=(Xvfb xlsatoms)
[ "$bare" = 1 ] || tools+=(twm)
for tool in "${tools[@]}"; do
    command -v "$tool" > /dev/null || { echo "$tool is missing: run Build/deps.sh" >&2; exit 1; }
done

scratch=$(mktemp -d)
server= wm=
cleanup() {
    [ -n "$wm" ] && kill "$wm" 2> /dev/null || true
    [ -n "$wm" ] && wait "$wm" 2> /dev/null || true
    [ -n "$server" ] && kill "$server" 2> /dev/null || true
    [ -n "$server" ] && wait "$server" 2> /dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# Xvfb writes the display number to the ready file once it accepts clients. Another server may
# take a number between our look and Xvfb's lock: Xvfb then exits, and the next number is tried.
display=
for number in $(seq 50 299); do
    [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] && continue
    : > "$scratch/ready"
    Xvfb ":$number" -nolisten tcp -screen 0 2400x1500x24 -displayfd 3 \
        3> "$scratch/ready" > "$scratch/xvfb.log" 2>&1 &
    server=$!
    for _ in $(seq 1 200); do
        [ -s "$scratch/ready" ] && break
        kill -0 "$server" 2> /dev/null || break
        sleep 0.05
    done
    if [ -s "$scratch/ready" ]; then
        display=:$number
        break
    fi
    kill "$server" 2> /dev/null || true
    wait "$server" 2> /dev/null || true
    server=
done
if [ -z "$display" ]; then
    echo "no private X server could be started:" >&2
    cat "$scratch/xvfb.log" >&2 2> /dev/null || true
    exit 1
fi
export DISPLAY=$display

if [ "$bare" = 0 ]; then
    # twm wants the C locale (its fontset otherwise fails) and, with our rc file, never waits for
    # a person to place a window. It is ready once it has made the atoms windows need.
    LC_ALL=C twm -f "$here/twmrc" &
    wm=$!
    ready=0
    for _ in $(seq 1 200); do
        xlsatoms -name WM_PROTOCOLS 2> /dev/null | grep -q WM_PROTOCOLS && { ready=1; break; }
        kill -0 "$wm" 2> /dev/null || break
        sleep 0.05
    done
    [ "$ready" = 1 ] || { echo "twm did not start on $display" >&2; exit 1; }
fi

status=0
"$@" || status=$?
exit "$status"

#!/usr/bin/env bash
# What the open editor costs, as a user pays it: the VST3 module is loaded by a host program
# (nimbara-editor-cost) that processes noise in real time and opens the editor in a real X11
# window under Xvfb with a window manager, in the framework's software renderer. For each case
# it measures the process's CPU time over SECONDS with the editor closed and over SECONDS with it
# open (in four alternating stretches of each, so that the machine's other load falls on both),
# and prints the difference as a percentage of one core, for the code before the editor's drawing
# was made cheap (commit BASELINE, built once into cmake-build-bench/) beside this tree's.
#
# usage: Build/bench-editor.sh [SECONDS]   (default 20; a benchmark, never a test)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
baseline=fe18a27 # the last commit before the editor's drawing was reworked
bench=cmake-build-bench

bash Build/deps.sh
cmake -S . -B cmake-build -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build cmake-build -j2 --target Nimbara_VST3 nimbara-editor-cost

# The baseline's module, built from a worktree of that commit (once; ccache shares the objects).
baseModule=$bench/baseline/Nimbara.vst3
if [ ! -d "$baseModule" ]; then
    rm -rf "$bench/src" && mkdir -p "$bench"
    git worktree add --force --detach "$bench/src" "$baseline" > /dev/null
    cmake -S "$bench/src" -B "$bench/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DNIMBARA_BUILD_TESTS=OFF -DNIMBARA_BUILD_TOOLS=OFF > /dev/null
    cmake --build "$bench/build" -j2 --target Nimbara_VST3
    mkdir -p "$bench/baseline"
    cp -a "$bench/build/Nimbara_artefacts/Release/VST3/Nimbara.vst3" "$baseModule"
    git worktree remove --force "$bench/src"
fi
module=cmake-build/Nimbara_artefacts/Release/VST3/Nimbara.vst3
tool=cmake-build/Tools/EditorCost/nimbara-editor-cost

# A private X server on a free display from :60 up, with a window manager in it.
display=60
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 2400x1500x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
home=$(mktemp -d)
cleanup() {
    kill "${wm:-}" "$xvfb" 2> /dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"
LC_ALL=C twm -f Tests/Xvfb/twmrc > /dev/null 2>&1 &
wm=$!
sleep 0.5

busiest=(--set mode=Cave --set epicEngine=100 --set diffusion=100 --set decaySec=30 --set size=150)

# The editor's share of one core, from the tool's last line.
cost() {
    HOME=$home "$tool" "$@" --seconds "$seconds" 2> /dev/null | sed -n 's/.*editor \([0-9.-]*\) %.*/\1/p'
}

echo "Editor open minus closed, % of one core (process CPU time over $seconds s each, alternating in four stretches, audio running, Xvfb, software renderer)"
echo
echo "| settings | window | before | after |"
echo "| --- | --- | --- | --- |"
for settings in defaults busiest; do
    for size in 1120x680 2240x1360; do
        extra=()
        [ "$settings" = busiest ] && extra=("${busiest[@]}")
        before=$(cost "$baseModule" --size "$size" "${extra[@]}")
        after=$(cost "$module" --size "$size" "${extra[@]}")
        echo "| $settings | $size | $before | $after |"
    done
done

#!/usr/bin/env bash
# The monkey test of the editor: builds the VST3 module and nimbara-monkey (Release, cmake-build/),
# then drives the editor for SECONDS with random input from SEED (a new random seed when none is
# given) on a private X server. A failing seed replays the same sequence of actions.
#
# usage: Build/monkey.sh SECONDS [SEED] [--trace]
set -euo pipefail
cd "$(dirname "$0")/.."

[ $# -ge 1 ] || { echo "usage: Build/monkey.sh SECONDS [SEED] [--trace]"; exit 2; }
seconds=$1
shift
if [ $# -ge 1 ] && [[ $1 != --* ]]; then
    seed=$1
    shift
else
    seed=$(( (RANDOM << 15 | RANDOM) % 2147483647 ))
fi

bash Build/deps.sh
build=${NIMBARA_BUILD_DIR:-cmake-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j2 --target Nimbara_VST3 nimbara-monkey

echo "monkey seed: $seed"
bash Tools/Monkey/run-under-xvfb.sh "$build/Tools/Monkey/nimbara-monkey" "$build/Nimbara_artefacts/Release/VST3/Nimbara.vst3" \
    "$seconds" "$seed" "$@"

#!/usr/bin/env bash
# Draws the pictures in Docs/snapshots/ again with nimbara-snapshot (built in cmake-build/),
# headless, with the settings each picture shows.
#
# usage: Build/gallery.sh [FOLDER]   (default Docs/snapshots)
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-Docs/snapshots}
mkdir -p "$out"
cmake --build cmake-build -j2 --target nimbara-snapshot > /dev/null
snap() { env -u DISPLAY cmake-build/Tools/Snapshot/nimbara-snapshot "$@" > /dev/null; }

snap presetbar "$out/presetbar.png"
snap presetbar "$out/presetbar-bypassed.png" --set bypass=1
snap space "$out/space-panel.png"
snap damp "$out/damp-panel.png"
snap epic "$out/epic-panel.png" --set epicEngine=65 --level 0.5
snap meter "$out/level-meter-over.png" --level 1.5 --scale 2
modes=(room hall cave)
for mode in 0 1 2; do
    for epic in 0 50 100; do
        snap visualizer "$out/visualizer-${modes[$mode]}-epic$epic.png" --set mode=$mode --set epicEngine=$epic --level 0.3
    done
    for epic in 0 100; do
        snap editor "$out/editor-${modes[$mode]}-epic$epic.png" --set mode=$mode --set epicEngine=$epic --level 0.3 --scale 0.6
    done
done
snap editor "$out/editor-bypassed.png" --set bypass=1 --level 0.3 --scale 0.6
echo "pictures in $out"

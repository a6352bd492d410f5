#!/usr/bin/env bash
# Installs the dependencies, builds in Release, installs the plug-ins into the per-user plug-in
# folders and renders the built-in demo through the plug-in into out/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash Build/deps.sh

build=${NIMBARA_BUILD_DIR:-cmake-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j2

vst3_dir="$HOME/.vst3"
mkdir -p "$vst3_dir"
rm -rf "$vst3_dir/Nimbara.vst3"
cp -R "$build/Nimbara_artefacts/Release/VST3/Nimbara.vst3" "$vst3_dir/"
echo "Installed $vst3_dir/Nimbara.vst3"

clap_dir="$HOME/.clap"
mkdir -p "$clap_dir"
rm -f "$clap_dir/Nimbara.clap"
cp "$build/Nimbara_artefacts/Release/CLAP/Nimbara.clap" "$clap_dir/"
echo "Installed $clap_dir/Nimbara.clap"

mkdir -p out
"$build/Tools/Render/nimbara-render" --demo out

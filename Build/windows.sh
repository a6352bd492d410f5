#!/usr/bin/env bash
# Cross-builds the Windows x86-64 plug-in modules from the same sources, with Debian's MinGW-w64
# toolchain (Build/mingw-w64-x86_64.cmake). Every dependency comes from Debian through
# Build/deps-windows.sh. Release build in cmake-build-win/ (or $NIMBARA_WIN_BUILD_DIR):
#
#   <build>/Nimbara_artefacts/Release/VST3/Nimbara.vst3/Contents/x86_64-win/Nimbara.vst3
#   <build>/Nimbara_artefacts/Release/CLAP/Nimbara.clap
#
# Extra arguments are passed to the build as targets (default: the modules).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${NIMBARA_WIN_BUILD_DIR:-cmake-build-win}

bash Build/deps-windows.sh "$build"

cmake -S . -B "$build" -G Ninja --no-warn-unused-cli \
      -DCMAKE_TOOLCHAIN_FILE=Build/mingw-w64-x86_64.cmake \
      -DCMAKE_BUILD_TYPE=Release \
      -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
      -DNIMBARA_BUILD_TESTS=OFF \
      -DNIMBARA_BUILD_TOOLS=OFF > /dev/null

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(nimbara-windows-modules)
cmake --build "$build" -j2 --target "${targets[@]}"

for module in "$build"/Nimbara_artefacts/Release/VST3/Nimbara.vst3/Contents/x86_64-win/Nimbara.vst3 \
              "$build"/Nimbara_artefacts/Release/CLAP/Nimbara.clap; do
    if [ -f "$module" ]; then
        echo "Built $module ($(stat -c %s "$module") bytes)"
    fi
done

#!/usr/bin/env bash
# Installs the dependencies, checks the formatting of the C++ sources (Build/check-format.sh),
# builds everything and runs every test through ctest, runs the VST3 host test against a Debug
# build of the module (Tests/Vst3Host/DebugHostTest.sh), then cross-builds the Windows modules and
# runs their tests under Wine (Build/test-windows.sh), then builds the release packages and tests
# them installed (Build/test-packages.sh), then runs the suite again under AddressSanitizer +
# UndefinedBehaviorSanitizer and the concurrency test under ThreadSanitizer (Build/test-sanitizers.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash Build/deps.sh

# Formatting first: it takes seconds and fails on unformatted changes.
bash Build/check-format.sh

build=${NIMBARA_BUILD_DIR:-cmake-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j2
ctest --test-dir "$build" --output-on-failure -j2

# The VST3 module and its host test once more as a Debug build, where the framework's assertions
# are live: the host opens and closes the editor and fails on any assertion. Only these two
# targets are built (ccache shares the objects between runs).
debug_build=${NIMBARA_DEBUG_BUILD_DIR:-cmake-build-debug}
cmake -S . -B "$debug_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build "$debug_build" -j2 --target nimbara-vst3-host-test
xvfb-run -a -s "-screen 0 2400x1500x24" \
    bash Tests/Vst3Host/DebugHostTest.sh "$debug_build/Tests/Vst3Host/nimbara-vst3-host-test"

# The Windows modules, cross-built here and tested under Wine (NIMBARA_SKIP_WINDOWS=1 skips them).
if [ "${NIMBARA_SKIP_WINDOWS:-0}" != 1 ]; then
    bash Build/test-windows.sh
fi

# The release packages, built into dist/ and installed as users install them (Build/test-packages.sh;
# NIMBARA_SKIP_PACKAGES=1 skips them, NIMBARA_SKIP_ARDOUR=1 leaves out the DAW session, and the
# Windows installer goes with NIMBARA_SKIP_WINDOWS).
if [ "${NIMBARA_SKIP_PACKAGES:-0}" != 1 ]; then
    bash Build/test-packages.sh
fi

# The sanitizer builds (NIMBARA_SKIP_SANITIZERS=1 skips them).
if [ "${NIMBARA_SKIP_SANITIZERS:-0}" != 1 ]; then
    bash Build/test-sanitizers.sh
fi

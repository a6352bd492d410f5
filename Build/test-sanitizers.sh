#!/usr/bin/env bash
# Runs the whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# concurrency test under ThreadSanitizer. Builds with clang in cmake-build-asan/ and cmake-build-tsan/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash Build/deps.sh clang libclang-rt-14-dev llvm

configure() { # dir sanitizers
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DNIMBARA_SANITIZERS="$2" -DNIMBARA_BUILD_TOOLS=ON
}

configure cmake-build-asan "address;undefined"
cmake --build cmake-build-asan -j2
# With DISPLAY at a live X server without a window manager, as next to a stray Xvfb: the suite
# must pass as it does without one, since only the window tests use an X server (their own).
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    bash Tests/Xvfb/PrivateDisplay.sh --bare ctest --test-dir cmake-build-asan --output-on-failure -j2

configure cmake-build-tsan "thread"
cmake --build cmake-build-tsan -j2 --target nimbara-tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir cmake-build-tsan --output-on-failure -R 'Concurrency'

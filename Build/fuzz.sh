#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) in
# cmake-build-fuzz/ and runs one or all of them for a given time, starting from the seed corpora in
# Tests/Fuzz/corpus/. Findings land in cmake-build-fuzz/findings/.
#   bash Build/fuzz.sh [SECONDS] [TARGET...]      (default: 600 s, every target)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true

bash Build/deps.sh clang libclang-rt-14-dev llvm

cmake -S . -B cmake-build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DNIMBARA_FUZZ=ON -DNIMBARA_BUILD_TESTS=OFF -DNIMBARA_BUILD_TOOLS=ON
cmake --build cmake-build-fuzz -j2

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for seeds in Tests/Fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

mkdir -p cmake-build-fuzz/findings
for target in "${targets[@]}"; do
    corpus=cmake-build-fuzz/corpus/$target
    mkdir -p "$corpus"
    cp -n Tests/Fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
    echo "== $target for $seconds s"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        cmake-build-fuzz/Tests/Fuzz/"$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix=cmake-build-fuzz/findings/"$target"- -print_final_stats=1
done

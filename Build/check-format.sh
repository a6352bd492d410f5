#!/usr/bin/env bash
# Fails, naming the places, when a C++ source of the project differs from what clang-format makes
# of it with the project's .clang-format. Fix with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian 12's clang-format 14: another version may lay out the same code differently.
bash Build/deps.sh clang-format

if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
else
    mapfile -d '' files < <(find Source Tests Tools \( -name '*.cpp' -o -name '*.h' \) -print0)
fi

clang-format --dry-run --Werror "${files[@]}"
echo "clang-format: ${#files[@]} files as formatted"

#!/usr/bin/env bash
# Installs what the native build and tests need from Debian's repositories, plus any packages
# named as arguments. Idempotent.
set -euo pipefail

packages=(juce-modules-source cmake ninja-build pkg-config g++ ccache clang-format libgtest-dev libbenchmark-dev
          ladspa-sdk xvfb xauth twm x11-apps x11-utils libxtst-dev python3 fonts-dejavu-core "$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
fi

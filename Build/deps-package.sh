#!/usr/bin/env bash
# Installs what the release packages (Build/package.sh) and their tests need, all from Debian's
# repositories, on top of the native build's packages (Build/deps.sh). Idempotent.
#
#   bash Build/deps-package.sh [--with-ardour]
#
# wixl (msitools) builds the Windows installer, zip the Windows zip, dpkg-dev and binutils the
# Debian package and its dependencies, lintian checks it; --with-ardour adds the DAW the package
# test runs the installed plug-in in. Wine comes with the Windows stage (Build/deps-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

# The X11 libraries JUCE opens by name at run time are not link dependencies of anything built
# here: installed, they can be traced to their packages for the Debian package's dependencies.
packages=(dpkg-dev binutils wixl zip lintian python3
          libx11-6 libxext6 libxcursor1 libxinerama1 libxrandr2 libxrender1 libxss1)
for arg in "$@"; do
    case "$arg" in
        --with-ardour) packages+=(ardour) ;;
        *) echo "usage: $0 [--with-ardour]" >&2; exit 2 ;;
    esac
done

bash Build/deps.sh "${packages[@]}"

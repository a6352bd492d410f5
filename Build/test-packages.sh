#!/usr/bin/env bash
# Builds the release packages into dist/ (Build/package.sh) and tests them as users get them:
#
#   - the Debian package installed and removed with dpkg, its dependencies, the installed CLAP
#     module in the CLAP host test, and Debian's Ardour running the installed VST3 in a session
#     (Tests/Packaging/DebianPackageTest.sh; needs root; NIMBARA_SKIP_ARDOUR=1 leaves Ardour out);
#   - the Windows installer under Wine: install, upgrade over a lower version, the Windows test
#     hosts on the installed modules, uninstall (Tests/Packaging/WindowsInstallerTest.sh; left out,
#     with the Windows modules, when NIMBARA_SKIP_WINDOWS=1).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${NIMBARA_BUILD_DIR:-cmake-build}
win_build=${NIMBARA_WIN_BUILD_DIR:-cmake-build-win}
windows=1
[ "${NIMBARA_SKIP_WINDOWS:-0}" = 1 ] && windows=0

if [ $windows = 1 ]; then
    bash Build/package.sh
else
    bash Build/package.sh --only deb
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
failed=0

echo "== Debian package"
cmake --build "$build" -j2 --target nimbara-clap-host-test > /dev/null
bash Tests/Packaging/DebianPackageTest.sh "dist/nimbara_${version}_amd64.deb" \
    "$build/Tests/ClapHost/nimbara-clap-host-test" || failed=1

if [ $windows = 1 ]; then
    echo "== Windows installer"
    bash Build/deps-windows.sh --with-wine "$win_build"
    NIMBARA_WIN_BUILD_DIR=$win_build bash Build/windows.sh nimbara-windows-hosts > /dev/null
    bash Tests/Packaging/WindowsInstallerTest.sh "dist/Nimbara-${version}-windows-x64.msi" "$win_build" || failed=1
fi

exit $failed

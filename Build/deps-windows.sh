#!/usr/bin/env bash
# Installs what the Windows cross build needs, all from Debian's repositories. Idempotent.
#
#   bash Build/deps-windows.sh [--with-wine] [build-dir]
#
# 1. Packages: the native build's (Build/deps.sh), the MinGW-w64 posix toolchain, MinGW zlib and
#    GoogleTest's sources (the Windows CLAP test host compiles them); with --with-wine also Wine,
#    for running the Windows test hosts.
# 2. Debian's JUCE uses the system's libpng and libjpeg, and Debian packages neither for MinGW:
#    both are built as static libraries from Debian's own source packages into
#    <build-dir>/deps/prefix (default build dir: cmake-build-win). apt runs on a private deb-src list
#    with private state folders, so the system's apt configuration is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

with_wine=0
build=cmake-build-win
for arg in "$@"; do
    case "$arg" in
        --with-wine) with_wine=1 ;;
        -*) echo "usage: $0 [--with-wine] [build-dir]" >&2; exit 2 ;;
        *) build=$arg ;;
    esac
done

packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev googletest)
[ "$with_wine" = 1 ] && packages+=(wine64)
bash Build/deps.sh "${packages[@]}"

#-------------------------------------------------------------------------------------------------
# Static MinGW libpng and libjpeg from Debian source packages.

mkdir -p "$build"
deps=$(cd "$build" && pwd)/deps
prefix=$deps/prefix
stamp=$prefix/.complete

if [ -f "$stamp" ]; then
    exit 0
fi

rm -rf "$deps"
mkdir -p "$deps/apt/etc/sources.list.d" "$deps/apt/etc/preferences.d" \
         "$deps/apt/state/lists/partial" "$deps/apt/cache/archives/partial" "$deps/src"

keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat > "$deps/apt/etc/sources.list" << EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
EOF

private_apt=(
    -o "Dir::Etc::SourceList=$deps/apt/etc/sources.list"
    -o "Dir::Etc::SourceParts=$deps/apt/etc/sources.list.d"
    -o "Dir::Etc::Preferences=$deps/apt/etc/preferences"
    -o "Dir::Etc::PreferencesParts=$deps/apt/etc/preferences.d"
    -o "Dir::State=$deps/apt/state"
    -o "Dir::State::Lists=$deps/apt/state/lists"
    -o "Dir::State::status=$deps/apt/state/status"
    -o "Dir::Cache=$deps/apt/cache"
    -o "APT::Sandbox::User=root"
    -qq
)
touch "$deps/apt/state/status"

# The newest revision, security updates included; the security mirror does not always carry the
# source of a revision, so fall back to the release suite when the download fails.
fetch_source()
{
    local package=$1
    (cd "$deps/src" && apt-get "${private_apt[@]}" source "$package" > /dev/null 2> "$deps/apt/$package.log") && return 0
    echo "Source of $package not available at its newest revision ($deps/apt/$package.log);" \
         "using the bookworm release suite."
    rm -rf "$deps/src/${package}"[-_]*
    (cd "$deps/src" && apt-get "${private_apt[@]}" source "$package/bookworm" > /dev/null)
}

source_dir()
{
    find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1
}

apt-get "${private_apt[@]}" update
fetch_source libjpeg-turbo
fetch_source libpng1.6

jpeg_src=$(source_dir libjpeg-turbo)
png_src=$(source_dir libpng1.6)
echo "Building static MinGW libraries from $(basename "$jpeg_src") and $(basename "$png_src")"

toolchain=$root/Build/mingw-w64-x86_64.cmake
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev)

cmake -S "$jpeg_src" -B "$deps/build/jpeg" "${common[@]}" \
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF > "$deps/jpeg-configure.log"
cmake --build "$deps/build/jpeg" -j2 --target install > "$deps/jpeg-build.log"

cmake -S "$png_src" -B "$deps/build/png" "${common[@]}" \
      -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
      -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
      -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include > "$deps/png-configure.log"
cmake --build "$deps/build/png" -j2 --target install > "$deps/png-build.log"

# Debian's JUCE defines JPEG_INTERNALS before including jpeglib.h, which then wants jpegint.h.
cp "$jpeg_src/jpegint.h" "$prefix/include/"

# The Windows jconfig.h skips its boolean typedef once windows.h has declared one globally, but
# JUCE includes jpeglib.h inside its own namespace and names jpeglibNamespace::boolean: declare it
# always, as the type the library was built with.
jconfig=$prefix/include/jconfig.h
perl -0pi -e 's/#ifndef __RPCNDR_H__[^\n]*\ntypedef unsigned char boolean;\n#endif\n/typedef unsigned char boolean;\n/ or die "jconfig.h: boolean block not found\n"' "$jconfig"

for lib in libjpeg.a libpng16.a; do
    [ -f "$prefix/lib/$lib" ] || { echo "missing $prefix/lib/$lib" >&2; exit 1; }
done

# Records the exact Debian source revisions the libraries were built from.
(cd "$deps/src" && ls -1 ./*.dsc) > "$stamp"
echo "MinGW libraries ready in $prefix"

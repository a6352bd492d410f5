# Cross toolchain for Windows x86-64 with Debian's MinGW-w64 (GCC, posix thread model).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=Build/mingw-w64-x86_64.cmake ...
#
# Compilers come from g++-mingw-w64-x86-64-posix; libraries and headers only from the MinGW
# sysroot (plus any prefix added to CMAKE_FIND_ROOT_PATH), programs only from the build machine.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NIMBARA_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${NIMBARA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NIMBARA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${NIMBARA_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${NIMBARA_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${NIMBARA_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "Ranlib")

set(CMAKE_FIND_ROOT_PATH /usr/${NIMBARA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# JUCE's CMake package lives in the build machine's tree.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The MinGW runtime (libgcc, libstdc++, winpthread) goes into every binary, so a module or test
# program needs no DLL beside it.
set(NIMBARA_MINGW_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${NIMBARA_MINGW_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${NIMBARA_MINGW_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${NIMBARA_MINGW_STATIC_RUNTIME}")

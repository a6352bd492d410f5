# Windows specifics of the modules (cross-built with Build/mingw-w64-x86_64.cmake).
#
# Debian's JUCE uses the system's libpng, libjpeg and zlib instead of its bundled copies, and links
# png/jpeg by itself only on Linux. The static MinGW builds of libpng and libjpeg come from
# Build/deps-windows.sh; zlib comes from Debian's libz-mingw-w64-dev.

set(NIMBARA_WINDOWS_DEPS_PREFIX "${CMAKE_BINARY_DIR}/deps/prefix"
    CACHE PATH "Prefix holding the static MinGW libpng and libjpeg (made by Build/deps-windows.sh)")

foreach(library libpng16.a libjpeg.a)
    if(NOT EXISTS "${NIMBARA_WINDOWS_DEPS_PREFIX}/lib/${library}")
        message(FATAL_ERROR "${NIMBARA_WINDOWS_DEPS_PREFIX}/lib/${library} is missing: "
                            "run 'bash Build/deps-windows.sh <build-dir>' first (or Build/windows.sh).")
    endif()
endforeach()

# The static archive, not the import library of zlib1.dll.
find_library(NIMBARA_MINGW_ZLIB NAMES libz.a REQUIRED)

target_include_directories(Nimbara PRIVATE "${NIMBARA_WINDOWS_DEPS_PREFIX}/include")
target_link_libraries(Nimbara
    PUBLIC
        "${NIMBARA_WINDOWS_DEPS_PREFIX}/lib/libpng16.a"
        "${NIMBARA_WINDOWS_DEPS_PREFIX}/lib/libjpeg.a"
        "${NIMBARA_MINGW_ZLIB}")

# JUCE's CMake gives plug-in modules no Windows version resource (only apps get one). The VST3
# module gets the script juceaide writes for apps from the plug-in's company, name and version:
# US English, code page 1252, fixed file version major.minor.patch.0. The CLAP module stays without one.
# JUCE writes its info file at configure time, so the script is made then too, and replaced only
# when its text changes (a rebuild does not relink the module for nothing).
get_target_property(NIMBARA_INFO_FILE Nimbara JUCE_INFO_FILE)
get_target_property(NIMBARA_JUCEAIDE juce::juceaide IMPORTED_LOCATION)
get_target_property(NIMBARA_GENERATED_DIR Nimbara JUCE_GENERATED_SOURCES_DIRECTORY)
set(NIMBARA_VST3_RESOURCES "${NIMBARA_GENERATED_DIR}/VST3/resources.rc")
execute_process(COMMAND "${NIMBARA_JUCEAIDE}" rcfile "${NIMBARA_INFO_FILE}" "${NIMBARA_VST3_RESOURCES}.new"
    RESULT_VARIABLE NIMBARA_JUCEAIDE_RESULT)
if(NIMBARA_JUCEAIDE_RESULT)
    message(FATAL_ERROR "juceaide could not write the VST3 module's resource script")
endif()
configure_file("${NIMBARA_VST3_RESOURCES}.new" "${NIMBARA_VST3_RESOURCES}" COPYONLY)
target_sources(Nimbara_VST3 PRIVATE "${NIMBARA_VST3_RESOURCES}")

# Every module carries the standard application manifest (resource 2, as Windows toolchains embed
# in a DLL by default); MinGW adds none by itself.
set(NIMBARA_MANIFEST_RESOURCES "${NIMBARA_GENERATED_DIR}/manifest.rc")
file(CONFIGURE OUTPUT "${NIMBARA_MANIFEST_RESOURCES}"
     CONTENT "2 24 \"${CMAKE_CURRENT_LIST_DIR}/NimbaraModule.manifest\"\n")

# The modules ship stripped; the runtime is static (see the toolchain file).
add_custom_target(nimbara-windows-modules)
foreach(module Nimbara_VST3 Nimbara_CLAP)
    if(TARGET ${module})
        target_sources(${module} PRIVATE "${NIMBARA_MANIFEST_RESOURCES}")
        set_property(SOURCE "${NIMBARA_MANIFEST_RESOURCES}" APPEND PROPERTY OBJECT_DEPENDS
                     "${CMAKE_CURRENT_LIST_DIR}/NimbaraModule.manifest")
        target_link_options(${module} PRIVATE $<$<CONFIG:Release>:-s>)
        add_dependencies(nimbara-windows-modules ${module})
    endif()
endforeach()

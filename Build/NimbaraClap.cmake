# The CLAP module, Nimbara.clap: our own CLAP layer (Source/Clap) around the shared plug-in code.
#
# NimbaraClap is a static library of that layer, so the tests can drive the wrapper in-process;
# the module adds only the exported clap_entry (Source/Clap/ClapEntry.cpp).

set(NIMBARA_CLAP_ID "com.orlith.nimbara")
set(NIMBARA_CLAP_FEATURES audio-effect reverb stereo)
set(NIMBARA_CLAP_MANUAL_URL "")
set(NIMBARA_CLAP_SUPPORT_URL "")

file(GLOB NIMBARA_CLAP_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Source/Clap/*.cpp")
set(NIMBARA_CLAP_ENTRY_SOURCE "${CMAKE_CURRENT_SOURCE_DIR}/Source/Clap/ClapEntry.cpp")
list(REMOVE_ITEM NIMBARA_CLAP_SOURCES "${NIMBARA_CLAP_ENTRY_SOURCE}")

add_library(NimbaraClap STATIC ${NIMBARA_CLAP_SOURCES})
target_link_libraries(NimbaraClap PUBLIC Nimbara)

string(REPLACE ";" "\",\"" nimbara_clap_feature_list "${NIMBARA_CLAP_FEATURES}")
target_compile_definitions(NimbaraClap PRIVATE
    NIMBARA_CLAP_ID="${NIMBARA_CLAP_ID}"
    NIMBARA_CLAP_FEATURES="${nimbara_clap_feature_list}"
    NIMBARA_CLAP_MANUAL_URL="${NIMBARA_CLAP_MANUAL_URL}"
    NIMBARA_CLAP_SUPPORT_URL="${NIMBARA_CLAP_SUPPORT_URL}")

set_target_properties(NimbaraClap PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

add_library(Nimbara_CLAP MODULE "${NIMBARA_CLAP_ENTRY_SOURCE}")
target_link_libraries(Nimbara_CLAP PRIVATE NimbaraClap)

set_source_files_properties(${NIMBARA_CLAP_SOURCES} ${NIMBARA_CLAP_ENTRY_SOURCE}
    PROPERTIES COMPILE_OPTIONS "${NIMBARA_WARNING_FLAGS}")

# A plain module named Nimbara.clap next to the other formats' artefacts; only clap_entry is
# exported (everything else is built with hidden visibility).
set_target_properties(Nimbara_CLAP PROPERTIES
    OUTPUT_NAME Nimbara
    PREFIX ""
    SUFFIX ".clap"
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/Nimbara_artefacts/$<CONFIG>/CLAP"
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(Nimbara_CLAP PRIVATE "-Wl,--no-undefined")
endif()

add_dependencies(Nimbara_All Nimbara_CLAP)

# The plug-in, its identity and the one library of our own code.
#
# juce_add_plugin makes "Nimbara" the shared-code static library: JUCE's modules and all of
# Source/ compile into it once, and the plug-in formats, tools and tests all link it.

set(NIMBARA_FORMATS VST3)
if(NOT WIN32)
    list(APPEND NIMBARA_FORMATS Standalone)
endif()

juce_add_plugin(Nimbara
    PRODUCT_NAME "Nimbara"
    COMPANY_NAME "Orlith"
    COMPANY_WEBSITE "https://orlith.com"
    DESCRIPTION "Kestrune series reverb and spatial effect"
    VERSION 0.9.0
    PLUGIN_MANUFACTURER_CODE Orlh
    PLUGIN_CODE Nmbr
    FORMATS ${NIMBARA_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx Reverb
    NEEDS_CURL FALSE
    NEEDS_WEB_BROWSER FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB_RECURSE NIMBARA_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/Source/Core/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/Source/Engine/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/Source/Presets/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/Source/Editor/*.cpp")

target_sources(Nimbara PRIVATE ${NIMBARA_SOURCES})

# Our own code gets JUCE's recommended warnings; JUCE's module sources compile as JUCE ships them.
get_target_property(NIMBARA_WARNING_FLAGS juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
set_source_files_properties(${NIMBARA_SOURCES} PROPERTIES COMPILE_OPTIONS "${NIMBARA_WARNING_FLAGS}")

# Tools and tests link the static shared-code library and include the same JUCE headers.
get_target_property(NIMBARA_JUCE_INCLUDES juce::juce_core INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(Nimbara PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/Source" ${NIMBARA_JUCE_INCLUDES})

target_compile_definitions(Nimbara
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=1)

if(WIN32)
    # A plug-in needs neither codec; the Windows build has no MinGW packages for them.
    target_compile_definitions(Nimbara PUBLIC JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
endif()

target_link_libraries(Nimbara
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags)

if(NOT WIN32)
    # Debian's JUCE uses the system codecs but does not link them itself.
    target_link_libraries(Nimbara PUBLIC FLAC vorbisenc vorbisfile vorbis ogg)
endif()

include("${CMAKE_CURRENT_LIST_DIR}/NimbaraClap.cmake")

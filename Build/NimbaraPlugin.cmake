# The plug-in, its identity and the libraries of our own code, in layers:
#
#   NimbaraEngine  Source/Engine: the signal processing, plain C++ that cannot see JUCE.
#   Nimbara        juce_add_plugin's shared-code static library: JUCE's modules (compiled once
#                  per build tree) and Source/Core, Source/Presets, Source/Editor, over the engine.
#   NimbaraClap    Source/Clap, over Nimbara (Build/NimbaraClap.cmake).
#
# The plug-in formats, the tools and the tests link these; nothing links upwards.

# The engine gets no JUCE include folders, so an engine file that reaches for JUCE (or for a
# header above it) does not compile.
file(GLOB NIMBARA_ENGINE_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Source/Engine/*.cpp")
add_library(NimbaraEngine STATIC ${NIMBARA_ENGINE_SOURCES})
target_include_directories(NimbaraEngine PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/Source")
target_link_libraries(NimbaraEngine PRIVATE juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
# Linked into the plug-in modules: position independent, and nothing exported from them.
set_target_properties(NimbaraEngine PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

set(NIMBARA_FORMATS VST3)
if(NOT WIN32)
    list(APPEND NIMBARA_FORMATS Standalone)
endif()

juce_add_plugin(Nimbara
    PRODUCT_NAME "Nimbara"
    COMPANY_NAME "Orlith"
    COMPANY_WEBSITE "https://orlith.com"
    DESCRIPTION "Kestrune series reverb and spatial effect"
    VERSION ${PROJECT_VERSION}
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
    "${CMAKE_CURRENT_SOURCE_DIR}/Source/Presets/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/Source/Editor/*.cpp")

target_sources(Nimbara PRIVATE ${NIMBARA_SOURCES})

# Our own code gets JUCE's recommended warnings; JUCE's module sources compile as JUCE ships them.
get_target_property(NIMBARA_WARNING_FLAGS juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
set_source_files_properties(${NIMBARA_SOURCES} PROPERTIES COMPILE_OPTIONS "${NIMBARA_WARNING_FLAGS}")

# The AVX2 pixel code keeps 32-byte vectors on the stack. MinGW's GCC assumes a 32-byte aligned
# stack, which Windows does not promise, so its aligned moves there are assembled as unaligned ones.
if(MINGW)
    set_property(SOURCE ${NIMBARA_SOURCES} APPEND PROPERTY COMPILE_OPTIONS "-Wa,-muse-unaligned-vector-move")
endif()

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
        # Dialogs are asynchronous: a modal loop inside a host's event loop re-enters the host.
        JUCE_MODAL_LOOPS_PERMITTED=0)

if(WIN32)
    # A plug-in needs neither codec; the Windows build has no MinGW packages for them.
    target_compile_definitions(Nimbara PUBLIC JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)
endif()

target_link_libraries(Nimbara
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        NimbaraEngine
        juce::juce_recommended_config_flags)

if(NOT WIN32)
    # Debian's JUCE uses the system codecs but does not link them itself.
    target_link_libraries(Nimbara PUBLIC FLAC vorbisenc vorbisfile vorbis ogg)
endif()

include("${CMAKE_CURRENT_LIST_DIR}/NimbaraClap.cmake")

if(WIN32)
    include("${CMAKE_CURRENT_LIST_DIR}/NimbaraWindows.cmake")
endif()

#pragma once

#include "Clap/ClapAbi.h"

// The module's entry functions and its plug-in factory, which offers the one Nimbara descriptor
// and creates ClapJuceWrapper instances. The exported `clap_entry` points at these functions.
class ClapPluginFactory
{
public:
    static bool NIMBARA_CLAP_ABI initialise (const char* pluginPath);
    static void NIMBARA_CLAP_ABI shutdown();
    static const void* NIMBARA_CLAP_ABI getFactory (const char* factoryId);

    static const clap_plugin_descriptor& getDescriptor() noexcept;

    // The version of the CLAP interface that the module implements.
    static constexpr clap_version_t clapVersion { 1, 2, 7 };

    ClapPluginFactory() = delete;
};

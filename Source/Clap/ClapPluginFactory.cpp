/*
 * Offers the host a single plug-in through the CLAP factory interface. The host calls
 * initialise(), fetches the factory by id with getFactory(), reads the descriptor at index 0 and
 * passes its id to createPlugin(), which builds a ClapJuceWrapper. The descriptor and factory are
 * constants with static lifetime, so the pointers handed out stay valid while the module is
 * loaded.
 */
#include "Clap/ClapPluginFactory.h"

#include "Clap/ClapJuceWrapper.h"

#include <cstring>
#include <iostream>
#include <mutex>

// The CLAP identity comes from the build (Build/NimbaraClap.cmake); the rest is the plug-in's.
#ifndef NIMBARA_CLAP_ID
    #error "NIMBARA_CLAP_ID must be defined by the build"
#endif

namespace
{
// CLAP finds the end of the list by the null entry.
const char* const features[] = { NIMBARA_CLAP_FEATURES, nullptr };

const clap_plugin_descriptor descriptor {
    ClapPluginFactory::clapVersion,
    NIMBARA_CLAP_ID,
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    JucePlugin_ManufacturerWebsite,
    NIMBARA_CLAP_MANUAL_URL,
    NIMBARA_CLAP_SUPPORT_URL,
    JucePlugin_VersionString,
    JucePlugin_Desc,
    features,
};

// Guards entryInitCount, which initialise() and shutdown() both change.
std::mutex entryLock;
int entryInitCount = 0;

const clap_plugin* NIMBARA_CLAP_ABI createPlugin (const clap_plugin_factory*, const clap_host* host, const char* pluginId)
{
    // strcmp() and the message below need a string that is not null.
    const auto* requested = pluginId != nullptr ? pluginId : "";

    if (std::strcmp (requested, descriptor.id) != 0)
    {
        std::cout << "Warning: CLAP asked for plugin_id '" << requested << "' and JuceCLAPWrapper ID is '" << descriptor.id
                  << "'" << std::endl;
        return nullptr;
    }

    if (host == nullptr || host->clap_version.major < 1)
    {
        std::cerr << "Nimbara: host misbehaving: create_plugin() without a CLAP 1.x host" << std::endl;
        return nullptr;
    }

    // An exception must not cross the C interface into the host, so a std::exception becomes a
    // message and a null result.
    try
    {
        // Nothing here keeps or deletes the wrapper; the host reaches it only through the returned
        // clap_plugin.
        return (new ClapJuceWrapper (*host, descriptor))->getPlugin();
    }
    catch (const std::exception& e)
    {
        std::cerr << "Nimbara: could not create the plug-in: " << e.what() << std::endl;
        return nullptr;
    }
}

const clap_plugin_factory factory {
    [] (const clap_plugin_factory*) -> uint32_t { return 1; },
    [] (const clap_plugin_factory*, uint32_t index) -> const clap_plugin_descriptor* {
        return index == 0 ? &descriptor : nullptr;
    },
    createPlugin,
};
} // namespace

bool ClapPluginFactory::initialise (const char*)
{
    // Hosts may call init and deinit more than once; count them.
    const std::lock_guard<std::mutex> lock (entryLock);
    ++entryInitCount;
    return true;
}

void ClapPluginFactory::shutdown()
{
    const std::lock_guard<std::mutex> lock (entryLock);

    // A shutdown() without a matching initialise() leaves the count at zero instead of making it
    // negative.
    if (entryInitCount > 0)
        --entryInitCount;
}

const void* ClapPluginFactory::getFactory (const char* factoryId)
{
    if (factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0)
        return &factory;

    return nullptr;
}

const clap_plugin_descriptor& ClapPluginFactory::getDescriptor() noexcept { return descriptor; }

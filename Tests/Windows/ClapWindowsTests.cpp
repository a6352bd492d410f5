// What only the Windows build of the CLAP module has to show, next to the shared CLAP host tests:
// its resources and the bank folder in the roaming application-data folder.

#include "ClapModule.h"
#include "ClapTestHost.h"
#include "HostSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
std::filesystem::path clapModulePath()
{
    const auto* path = std::getenv ("NIMBARA_CLAP_MODULE");
    return std::filesystem::path (path != nullptr ? path : NIMBARA_CLAP_MODULE);
}
} // namespace

TEST (ClapWindows, ModuleCarriesNoVersionResource)
{
    ASSERT_TRUE (std::filesystem::is_regular_file (clapModulePath())) << clapModulePath();
    EXPECT_FALSE (host::VersionResource (clapModulePath()).present);
}

TEST (ClapWindows, ModuleCarriesTheApplicationManifest) { EXPECT_TRUE (host::hasModuleManifest (clapModulePath())); }

TEST (ClapWindows, PluginKeepsItsBanksInRoamingApplicationData)
{
    ClapModule module (clapModulePath().string());
    ASSERT_TRUE (module.isOpen()) << module.getError();
    const auto& entry = *module.getEntry();
    ASSERT_TRUE (entry.init (clapModulePath().string().c_str()));

    const auto* factory = static_cast<const clap_plugin_factory*> (entry.get_factory (CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE (factory, nullptr);

    ClapTestHost host;
    const auto* plugin = factory->create_plugin (factory, host.get(), "com.orlith.nimbara");
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->init (plugin));
    plugin->destroy (plugin);
    entry.deinit();

    const auto folder = host::roamingAppData() / "Orlith" / "Kestrune Series" / "Nimbara";
    EXPECT_TRUE (std::filesystem::is_directory (folder)) << folder;
    EXPECT_TRUE (std::filesystem::is_regular_file (folder / "Factory.nmbk"));
    EXPECT_TRUE (std::filesystem::is_regular_file (folder / "User.nmbk"));
}

// What only the Windows build of the CLAP module has to show, next to the shared CLAP host tests:
// its resources, the bank folder in the roaming application-data folder, and the editor embedded in
// a Win32 window of the host's.

#include "ClapGuiChecks.h"
#include "ClapModule.h"
#include "ClapTestHost.h"
#include "HostSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace
{
// Tests the built CLAP module from the host's side: its resources, the bank files present once a
// plug-in has been initialised, and the editor inside a Win32 window. The module's path comes from
// an environment variable if set, otherwise from the path compiled into the test. The two tests
// that run the plug-in share one order: open the module, init the entry, fetch the factory, create
// and init the plug-in, and finally destroy the plug-in before deinit. ASSERT checks guard the
// pointers that later lines dereference, while EXPECT checks let a test carry on.
std::filesystem::path clapModulePath()
{
    const auto* path = std::getenv ("NIMBARA_CLAP_MODULE");
    return std::filesystem::path (path != nullptr ? path : NIMBARA_CLAP_MODULE);
}
} // namespace

TEST (ClapWindows, ModuleCarriesNoVersionResource)
{
    // VersionResource also reports "not present" for a file it cannot open, so without this check
    // a wrong path would let the next line pass.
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
    // The plug-in is destroyed and the entry closed before the folder is inspected, so bank files
    // written as late as shutdown count too.
    plugin->destroy (plugin);
    entry.deinit();

    const auto folder = host::roamingAppData() / "Orlith" / "Kestrune Series" / "Nimbara";
    EXPECT_TRUE (std::filesystem::is_directory (folder)) << folder;
    EXPECT_TRUE (std::filesystem::is_regular_file (folder / "Factory.nmbk"));
    EXPECT_TRUE (std::filesystem::is_regular_file (folder / "User.nmbk"));
}

// Needs a system that can show windows (under Wine, an X display such as xvfb-run's); skipped
// without one. Sizes go through the host's gui interface; the probes read what the screen shows.
TEST (ClapWindows, EmbedsItsEditorInAWin32HostWindow)
{
    // Larger than the biggest size tested below, 2240 x 1360; setSize shrinks it for each row.
    host::HostWindow window (2300, 1400);
    if (window.get() == nullptr)
    {
        const auto* required = std::getenv ("NIMBARA_REQUIRE_DISPLAY");
        if (required != nullptr && *required != 0 && *required != '0')
            FAIL() << "NIMBARA_REQUIRE_DISPLAY is set, but the system cannot create a window";
        GTEST_SKIP() << "no display: the system cannot create a window (under Wine: no X display)";
    }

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
    // Serves messages left from creating the plug-in first, so that windows it opens at this stage
    // belong to the baseline compared after closing.
    host::pumpMessages (100);
    const auto topLevelWindowsBefore = host::countThreadWindows();

    const auto* gui = static_cast<const clap_plugin_gui*> (plugin->get_extension (plugin, CLAP_EXT_GUI));
    ASSERT_NE (gui, nullptr);

    const char* api = nullptr;
    // Starts at the opposite of the expected answer, so a call that returns true without writing
    // its outputs fails the checks below.
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_WIN32);
    EXPECT_FALSE (floating);
    EXPECT_TRUE (gui->is_api_supported (plugin, CLAP_WINDOW_API_WIN32, false));
    EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_WIN32, true));
    EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false));

    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_WIN32, false));

    uint32_t width = 0, height = 0;
    // Fills width and height by reference. A fatal failure inside a helper returns just from that
    // helper, so the macro is needed to stop this test as well.
    ASSERT_NO_FATAL_FAILURE (ClapGuiChecks::expectDesignSizeAtEachScale (*gui, plugin, width, height));

    clap_window parent {};
    parent.api = CLAP_WINDOW_API_WIN32;
    parent.win32 = window.get();
    window.setSize ((int)width, (int)height);
    ASSERT_TRUE (gui->set_parent (plugin, &parent));
    ASSERT_TRUE (gui->show (plugin));
    host::pumpMessages();
    EXPECT_EQ (window.children().size(), 1u);

    ASSERT_NO_FATAL_FAILURE (ClapGuiChecks::expectResizeContract (*gui, plugin));

    // Sizes set through the host's interface, the host's window following, and where the screen
    // shows the canvas: the left column's card starts 16 design pixels in, the right column's
    // ends 16 before the canvas's end, with equal bars either side of a wider host window.
    const struct
    {
        const char* name;
        double scale;
        uint32_t width, height;
        int canvasWidth;
    } sizes[] = {
        { "100", 1.0, 1120, 680, 1120 },           { "75", 1.0, 840, 510, 840 },        { "200", 1.0, 2240, 1360, 2240 },
        { "host-2000x680", 1.0, 2000, 680, 1120 }, { "scale2", 2.0, 2240, 1360, 2240 },
    };
    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.name);
        // The rows "200" and "scale2" ask for the same 2240 x 1360 at scales 1 and 2 and expect
        // the same canvas: the size handed to set_size is not multiplied by the scale again.
        ASSERT_TRUE (gui->set_scale (plugin, size.scale));
        window.setSize ((int)size.width, (int)size.height);
        ASSERT_TRUE (gui->set_size (plugin, size.width, size.height));
        host::pumpMessages();

        uint32_t now = 0, nowHeight = 0;
        ASSERT_TRUE (gui->get_size (plugin, &now, &nowHeight));
        EXPECT_EQ (now, size.width);
        EXPECT_EQ (nowHeight, size.height);

        const auto children = window.children();
        ASSERT_EQ (children.size(), 1u);
        RECT child {};
        GetClientRect (children[0], &child);
        EXPECT_EQ (child.right - child.left, (int)size.width);
        EXPECT_EQ (child.bottom - child.top, (int)size.height);

        window.redraw();
        host::pumpMessages (100);
        const host::ScreenPicture picture (window.get());
        ASSERT_EQ (picture.width, (int)size.width);
        ASSERT_EQ (picture.height, (int)size.height);
        host::offerScreenshot (picture, std::string ("clap-") + size.name);
        std::cout << size.name << ": set_size " << size.width << " x " << size.height << " at scale " << size.scale
                  << ", get_size " << now << " x " << nowHeight << ", plug-in window " << child.right << " x "
                  << child.bottom << "\n";

        // For 2000 x 680 with a canvas of 1120, scale is 1 and bar is (2000 - 1120) / 2 = 440, so
        // the card is expected at column 456, read along row 300. For 840 x 510, scale is 0.75,
        // bar is 0, the row is 225 and the edge is at 12.
        const auto scale = size.canvasWidth / 1120.0;
        const auto bar = ((int)size.width - size.canvasWidth) / 2;
        const auto [left, right] = picture.cardEdges ((int)(300 * scale));
        EXPECT_NEAR (left, bar + 16 * scale, 1.5);
        // right is a column index, so width - 1 - right is the number of pixels after it,
        // comparable with the left margin.
        EXPECT_NEAR (picture.width - 1 - right, bar + 16 * scale, 1.5);
        for (const auto& corner : picture.cornersOutsideTheBackground())
            ADD_FAILURE() << "no background at " << corner.first << ", " << corner.second;
    }

    // Closing leaves neither the embedded window nor any other window behind.
    EXPECT_TRUE (gui->hide (plugin));
    // The host window stays open while the editor closes, so its child list can show whether the
    // embedded window went away.
    gui->destroy (plugin);
    host::pumpMessages (100);
    EXPECT_TRUE (window.children().empty());
    EXPECT_EQ (host::countThreadWindows(), topLevelWindowsBefore);

    plugin->destroy (plugin);
    entry.deinit();
    EXPECT_TRUE (host.takeLogMessages().empty());
}

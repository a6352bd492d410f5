#pragma once

#include "Clap/ClapAbi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>

// What every host sees of the editor's size through the CLAP gui interface, on any platform: the
// design size at scale 1, physical pixels at the host's scale (applied once), and the resize
// contract. Shared by the Linux and the Windows host tests.
namespace ClapGuiChecks
{
// After gui.create: get_size at scales 1 and 2; leaves the scale at 1. Returns the size at scale 1.
inline void expectDesignSizeAtEachScale (const clap_plugin_gui& gui, const clap_plugin* plugin, uint32_t& width,
                                         uint32_t& height)
{
    ASSERT_TRUE (gui.set_scale (plugin, 1.0));
    ASSERT_TRUE (gui.get_size (plugin, &width, &height));
    EXPECT_EQ (width, 1120u);
    EXPECT_EQ (height, 680u);

    // Physical pixels follow the host's scale, once.
    ASSERT_TRUE (gui.set_scale (plugin, 2.0));
    uint32_t scaledWidth = 0, scaledHeight = 0;
    ASSERT_TRUE (gui.get_size (plugin, &scaledWidth, &scaledHeight));
    EXPECT_EQ (scaledWidth, 2240u);
    EXPECT_EQ (scaledHeight, 1360u);
    std::cout << "get_size: " << width << " x " << height << " at scale 1, " << scaledWidth << " x " << scaledHeight
              << " at scale 2\n";
    ASSERT_TRUE (gui.set_scale (plugin, 1.0));
}

// With the editor shown: resizable at the design ratio, and adjust_size snapping to that ratio
// within 75 % to 200 %, in physical pixels at the host's scale; leaves the scale at 1.
inline void expectResizeContract (const clap_plugin_gui& gui, const clap_plugin* plugin)
{
    EXPECT_TRUE (gui.can_resize (plugin));
    clap_gui_resize_hints hints {};
    ASSERT_TRUE (gui.get_resize_hints (plugin, &hints));
    EXPECT_TRUE (hints.can_resize_horizontally);
    EXPECT_TRUE (hints.can_resize_vertically);
    EXPECT_TRUE (hints.preserve_aspect_ratio);
    EXPECT_EQ (hints.aspect_ratio_width, 1120u);
    EXPECT_EQ (hints.aspect_ratio_height, 680u);

    const struct
    {
        double scale;
        uint32_t askedWidth, askedHeight, width, height;
    } adjustments[] = {
        { 1.0, 1500, 1500, 1500, 911 },  { 1.0, 2000, 680, 1120, 680 },   { 1.0, 100, 100, 840, 510 },
        { 1.0, 9000, 9000, 2240, 1360 }, { 2.0, 1000, 1000, 1680, 1020 }, { 2.0, 9000, 9000, 4480, 2720 },
    };
    for (const auto& row : adjustments)
    {
        ASSERT_TRUE (gui.set_scale (plugin, row.scale));
        uint32_t w = row.askedWidth, h = row.askedHeight;
        ASSERT_TRUE (gui.adjust_size (plugin, &w, &h));
        EXPECT_EQ (w, row.width) << row.askedWidth << " x " << row.askedHeight << " at " << row.scale;
        EXPECT_EQ (h, row.height) << row.askedWidth << " x " << row.askedHeight << " at " << row.scale;
    }
    ASSERT_TRUE (gui.set_scale (plugin, 1.0));
}
} // namespace ClapGuiChecks

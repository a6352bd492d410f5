#pragma once

#include "Editor/Visualizer/TileMap.h"

#include <juce_graphics/juce_graphics.h>

// Where two pictures of the same size and format differ, as tiles: the animation changes a
// fraction of its pixels from one frame to the next, and only those need to reach the window.
struct FrameDifference
{
    // Tiles of `tileSize` pixels (the last row and column may be smaller) holding at least one
    // differing pixel, merged into runs along each row of tiles and runs of equal rows.
    // With `within` (of the pictures' size, in TileMap's tiles), only its tiles are compared: the
    // caller knows the others are equal.
    static juce::RectangleList<int> changedTiles (const juce::Image& before, const juce::Image& after, int tileSize,
                                                  const TileMap* within = nullptr);

    // A few rectangles covering `areas`, for a window to repaint. Each rectangle costs the window a
    // request to the display server and an event back, and each pixel a clear and a copy: two
    // rectangles become their joint box while that adds fewer than `pixelsPerRegion` pixels, or
    // while there are more than `maxRegions`, those adding the fewest first.
    static juce::RectangleList<int> fewRegions (const juce::RectangleList<int>& areas, int maxRegions = 8,
                                                double pixelsPerRegion = 2048.0);
};

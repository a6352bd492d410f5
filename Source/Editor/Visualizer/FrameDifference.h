#pragma once

#include <juce_graphics/juce_graphics.h>

// Where two pictures of the same size and format differ, as tiles: the animation changes a
// fraction of its pixels from one frame to the next, and only those need to reach the window.
struct FrameDifference
{
    // Tiles of `tileSize` pixels (the last row and column may be smaller) holding at least one
    // differing pixel, merged into runs along each row of tiles and runs of equal rows.
    static juce::RectangleList<int> changedTiles (const juce::Image& before, const juce::Image& after, int tileSize);

    // A few rectangles covering `areas`, for a window to repaint: each rectangle costs the window
    // a request to the display server and an event back, so up to `maxRegions` rectangles each
    // cover a group of neighbouring areas, on no more than `maxOverdraw` times their pixels; beyond
    // that, the bounding box.
    static juce::RectangleList<int> fewRegions (const juce::RectangleList<int>& areas, int maxRegions = 4,
                                                float maxOverdraw = 3.0f);
};

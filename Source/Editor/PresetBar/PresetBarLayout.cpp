/*
 * Cuts the row into slots by taking widths off its left end one after another, so the order of the
 * calls is the order on screen.
 */
#include "Editor/PresetBar/PresetBarLayout.h"

PresetBarLayout PresetBarLayout::forBounds (juce::Rectangle<int> bounds)
{
    auto row = bounds.reduced (12, 8);
    const auto take = [&row] (int width) { return row.removeFromLeft (width); };
    const auto gap = [&take] (int width) { take (width); };

    PresetBarLayout layout;
    take (160); // the painted product name
    gap (10);
    layout.bankBox = take (100);
    gap (10);
    layout.presetBox = take (200);
    gap (10);
    layout.previousButton = take (28);
    gap (4);
    layout.nextButton = take (28);
    gap (10);
    layout.saveButton = take (54);
    gap (10);
    layout.initButton = take (54);
    gap (10);
    layout.undoButton = take (54);
    gap (10);
    layout.redoButton = take (54);
    gap (10);
    layout.menuBox = take (80);
    gap (10);
    layout.bypassButton = take (84);
    gap (10);
    // Full width needs a bar of 1078 pixels: 1054 for the entries and gaps plus 24 for the
    // margins.
    layout.killButton = take (54);
    return layout;
}

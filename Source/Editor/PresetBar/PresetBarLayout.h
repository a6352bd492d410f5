#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the preset bar's children go: one row inside the bar less 12 pixels left and right and 8
// top and bottom, filled from the left with fixed widths and gaps; an entry that no longer fits
// gets what is left of the row (possibly nothing).
struct PresetBarLayout
{
    juce::Rectangle<int> bankBox, presetBox, previousButton, nextButton, saveButton, initButton, undoButton, redoButton,
        menuBox, bypassButton, killButton;

    static PresetBarLayout forBounds (juce::Rectangle<int> bounds);
};

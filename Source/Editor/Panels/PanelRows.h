#pragma once

#include <juce_graphics/juce_graphics.h>

// Deals out the rows of a knob panel from the top of its inner area: each row takes the height it
// asks for while height remains, then nothing, so a squeezed panel loses its lower rows first.
// Knobs sit in two equal columns of the inner width.
class PanelRows
{
public:
    struct Row
    {
        int top = 0, height = 0;
    };

    // The inner area of a `width` × `height` panel: 16 px margins at the sides, 12 at top and bottom.
    PanelRows (int width, int height) noexcept;

    Row take (int wanted) noexcept;

    int innerWidth() const noexcept { return inner; }
    juce::Rectangle<int> leftColumn (Row row) const noexcept;
    juce::Rectangle<int> rightColumn (Row row) const noexcept;

private:
    int inner, y = 12, remaining;
};

/*
 * Hands out rows by moving a cursor down the panel, so take is called in top-to-bottom order and a
 * row taken but not used acts as a gap.
 */
#include "Editor/Panels/PanelRows.h"

PanelRows::PanelRows (int width, int height) noexcept
    : inner (juce::jmax (0, width - 32))
    , remaining (juce::jmax (0, height - 24))
{
}

PanelRows::Row PanelRows::take (int wanted) noexcept
{
    const auto got = juce::jmax (0, juce::jmin (remaining, wanted));
    const Row row { y, got };
    y += got;
    remaining -= got;
    return row;
}

juce::Rectangle<int> PanelRows::leftColumn (Row row) const noexcept
{
    return { 24, row.top, juce::jmax (0, inner / 2 - 16), row.height };
}

juce::Rectangle<int> PanelRows::rightColumn (Row row) const noexcept
{
    const auto half = inner / 2;
    // The right column gets the odd pixel: an inner width of 269 gives columns of 118 and 119.
    return { half + 24, row.top, juce::jmax (0, inner - half - 16), row.height };
}

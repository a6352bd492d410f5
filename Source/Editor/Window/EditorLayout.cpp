/*
 * Computes the editor's geometry from window sizes alone: the design canvas's scale and offset,
 * the red glow's area and alpha, the grid positions and the whole pixels within an area.
 */
#include "Editor/Window/EditorLayout.h"

#include <algorithm>
#include <cmath>

juce::AffineTransform EditorLayout::Placement::transform() const noexcept
{
    return juce::AffineTransform::scale (scale).translated (offsetX, offsetY);
}

juce::Rectangle<float> EditorLayout::Placement::canvas() const noexcept
{
    return { offsetX, offsetY, (float)designWidth * scale, (float)designHeight * scale };
}

EditorLayout::Placement EditorLayout::placementFor (int windowWidth, int windowHeight) noexcept
{
    const auto w = (float)windowWidth;
    const auto h = (float)windowHeight;
    // The tighter side sets the scale: a 1400 × 680 window gives min (1, 1.25) = 1 and offsets of
    // 140 and 0.
    const auto s = std::max (minimumScale, std::min (h / (float)designHeight, w / (float)designWidth));
    return { s, (w - (float)designWidth * s) * 0.5f, (h - (float)designHeight * s) * 0.5f };
}

juce::Rectangle<float> EditorLayout::epicGlowArea (int windowWidth, int windowHeight) noexcept
{
    return { (float)windowWidth * 0.5f - 300.0f, (float)windowHeight * 0.5f - 250.0f, 600.0f, 500.0f };
}

juce::uint8 EditorLayout::epicGlowAlpha (float epicEngine) noexcept
{
    // A NaN from a broken snapshot draws nothing rather than a full-strength glow.
    if (! (epicEngine * 0.01f > 0.0f))
        return 0;

    // The full amount of 100 gives 0.02 * 255 = 5.1, rounded to 5; amounts below about 9.8 round
    // to 0.
    const auto alpha = std::clamp (epicEngine * 0.01f * 0.02f, 0.0f, 1.0f);
    return (juce::uint8)std::lround (alpha * 255.0f);
}

std::vector<int> EditorLayout::gridLines (int extent)
{
    std::vector<int> lines;
    // An extent of 200 gives 0, 64, 128 and 192; zero or less gives none.
    for (int position = 0; position < extent; position += gridSpacing)
        lines.push_back (position);
    return lines;
}

juce::Rectangle<int> EditorLayout::wholePixelsInside (juce::Rectangle<float> area) noexcept
{
    // Edges round inwards: 10.2 to 20.7 becomes 11 to 20.
    const auto left = (int)std::ceil (area.getX()), top = (int)std::ceil (area.getY());
    const auto right = (int)std::floor (area.getRight()), bottom = (int)std::floor (area.getBottom());
    return right > left && bottom > top ? juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom)
                                        : juce::Rectangle<int>();
}

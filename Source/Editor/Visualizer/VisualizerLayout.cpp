/*
 * Turns a component's size into the places of its parts, and the smoothed settings and phases into
 * the figure's radius, the light shafts and the decay wave. forSize comes first, since shaft and
 * wave read the areas it fills in; the static functions need no layout.
 */
#include "Editor/Visualizer/VisualizerLayout.h"

#include <algorithm>
#include <cmath>

VisualizerLayout VisualizerLayout::forSize (float width, float height) noexcept
{
    VisualizerLayout layout;
    layout.inner = { 1.0f, 1.0f, std::max (0.0f, width - 2.0f), std::max (0.0f, height - 2.0f) };
    const auto waveWidth = std::max (0.0f, width - 22.0f);
    const auto g = std::max (0.0f, height - 22.0f);
    // Taking off at most g stops the height at 0. A 400 x 300 component gives g = 278, a wave
    // height of 233 and a rest line at 127.5.
    const auto waveHeight = g - std::min (45.0f, g);
    layout.waveArea = { 11.0f, 11.0f, waveWidth, waveHeight };
    layout.waveMiddle = 11.0f + waveHeight / 2.0f;
    layout.core = { 11.0f + waveWidth / 2.0f, layout.waveMiddle };
    return layout;
}

VisualizerLayout::Labels VisualizerLayout::labelsFor (int width, int height) noexcept
{
    const juce::Rectangle<int> area (16, 12, std::max (0, width - 32), std::max (0, height - 24));
    const auto stripHeight = std::min (42, area.getHeight());
    const auto captionHeight = std::min (16, stripHeight);
    const auto stripTop = area.getBottom() - stripHeight;
    // Caption 16, gap 4 and status 22 fill the strip of 42; in a shorter strip the gap gives way
    // first, then the caption.
    const auto gap = std::min (4, stripHeight - captionHeight);
    return { { area.getX(), stripTop, area.getWidth(), captionHeight },
             { 16, stripTop + captionHeight + gap, area.getWidth(), 22 } };
}

float VisualizerLayout::coreRadius (float size, float level, float pulsePhase) noexcept
{
    // Size 1 gives 200 in silence and 290 give or take 8 at level 1; the pulse is scaled by the
    // level, so silence holds still.
    return (45.0f + 155.0f * size) * (1.0f + 0.45f * level) + 8.0f * level * std::sin (pulsePhase);
}

VisualizerLayout::Shaft VisualizerLayout::shaft (int i, float spinPhase) const noexcept
{
    // The 1.6 per shaft staggers them, so they do not sway in step.
    const auto theta = 1.6f * (float)i + 0.5f * spinPhase;
    return { 1.0f + inner.getWidth() * (0.28f + 0.22f * (float)i + 0.12f * std::sin (theta)),
             inner.getWidth() * (0.16f + 0.04f * std::cos (0.7f * theta)), std::sin (0.4f * theta) };
}

std::array<juce::Point<float>, VisualizerLayout::wavePointCount>
VisualizerLayout::wave (float decay, float lowCutHz, float highCutHz, float level, float pulsePhase) const noexcept
{
    constexpr auto pi = juce::MathConstants<float>::pi;
    // The 0.1 keeps k finite at a decay of 0.
    const auto k = 5.0f / (decay + 0.1f);
    const auto f = 0.05f + 0.0005f * lowCutHz;
    const auto q = 0.0001f * highCutHz;
    const auto reach = waveReach (level);

    std::array<juce::Point<float>, wavePointCount> points;
    points[0] = { waveArea.getX(), waveMiddle }; // on the rest line whatever the phase
    for (int n = 1; n < wavePointCount; ++n)
    {
        const auto t = (float)n / 40.0f;
        points[(size_t)n] = { waveArea.getX() + t * waveArea.getWidth(),
                              waveMiddle
                                  + reach * std::sin (12.0f * pi * f * t - q * pulsePhase) * std::exp (-3.5f * k * t) };
    }
    return points;
}

// Bounds the wave because its sine and its fading factor do not exceed 1. Level 0 still leaves
// 2.8, level 1 gives 23.8.
float VisualizerLayout::waveReach (float level) noexcept { return 14.0f * (0.2f + 1.5f * level); }

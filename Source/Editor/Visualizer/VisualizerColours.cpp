/*
 * Mixes cyan, blue and hotPink into colours that shift towards hotPink as epic rises.
 */
#include "Editor/Visualizer/VisualizerColours.h"

juce::Colour VisualizerColours::at (juce::Colour colour, float alpha) noexcept
{
    // Out-of-range alphas are clamped: 1.3 draws opaque, -0.2 fully transparent.
    return colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}

juce::Colour VisualizerColours::shaft (float sway, float epic) noexcept
{
    // Sway from 0 to 1 moves the mix from 40% to 80% blue; epic 1 then takes it halfway to
    // hotPink.
    return cyan.interpolatedWith (blue, 0.4f + 0.4f * sway).interpolatedWith (hotPink, 0.5f * epic);
}

VisualizerColours VisualizerColours::forEpic (float epic) noexcept
{
    // At epic 1 the third colour stops 60% of the way, so it stays distinct while the others
    // become hotPink.
    return {
        blue.interpolatedWith (cyan, 0.5f).interpolatedWith (hotPink, epic),
        cyan.interpolatedWith (blue, 0.5f).interpolatedWith (hotPink, epic),
        cyan.interpolatedWith (blue, 0.1f).interpolatedWith (hotPink, 0.6f * epic),
        blue.interpolatedWith (cyan, 0.2f).interpolatedWith (hotPink, epic),
    };
}

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where the visualiser's parts lie for a component of a given size, as plain numbers. Every
// derived width and height is clamped at 0, so a component smaller than its margins still paints.
struct VisualizerLayout
{
    static VisualizerLayout forSize (float width, float height) noexcept;

    juce::Rectangle<float> inner;    // the card less 1 px all round
    juce::Rectangle<float> waveArea; // inner less 10 px all round and 45 px at the bottom
    float waveMiddle = 0.0f;         // the decay wave's rest line
    juce::Point<float> core;         // centre of the figure and the halo

    // The caption "ENGINE STATUS" and the status line, in the strip at the bottom.
    struct Labels
    {
        juce::Rectangle<int> caption, status;
    };
    static Labels labelsFor (int width, int height) noexcept;

    // Radius of the figure: grows with the space size and the level and pulses with it.
    static float coreRadius (float size, float level, float pulsePhase) noexcept;

    // Light shaft i (0..2): horizontal centre and width, and `sway` in [-1, 1] for its colour.
    struct Shaft
    {
        float centreX, width, sway;
    };
    Shaft shaft (int i, float spinPhase) const noexcept;

    // The decay wave: 41 points from the rest line at the left across the wave area. The ripple
    // follows the low cut, the drift the high cut, the ring-out the decay, the height the level.
    static constexpr int wavePointCount = 41;
    std::array<juce::Point<float>, wavePointCount> wave (float decay, float lowCutHz, float highCutHz, float level,
                                                         float pulsePhase) const noexcept;
    // How far the wave at `level` can swing from its rest line, whatever the other settings.
    static float waveReach (float level) noexcept;
};

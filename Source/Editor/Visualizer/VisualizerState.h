#pragma once

#include <juce_graphics/juce_graphics.h>

// The visualiser's animation state: smoothed settings and two phases, advanced once per frame.
// Plain values so tests can run any number of frames without a component or a processor.
struct VisualizerState
{
    // One frame's readings. Percentages and the decay are as the processor and the parameter tree
    // hold them; `decaySec` is the snapshot's working value, used unconverted.
    struct Inputs
    {
        float sizePercent = 100.0f;
        float decaySec = 1.8f;
        float diffusionPercent = 70.0f;
        float epicPercent = 0.0f;
        float wetLevel = 0.0f;
        float widthPercent = 100.0f;
        int mode = 0;
        float modRateHz = 0.5f;
    };

    // What the status line says and in which colour, for an unsmoothed Epic Engine percentage.
    struct Status
    {
        const char* text;
        juce::Colour colour;
    };
    static Status statusFor (float epicPercent) noexcept;

    // Advances one frame: smoothing, mode, phases.
    void tick (const Inputs&) noexcept;

    // Copies of the figure drawn behind it, the newest included: 1 to 5, more as the decay rises.
    int trailCount() const noexcept;
    // The opacity of trail copy `j` (0 = the newest) of `count`.
    static float trailAlpha (int j, int count) noexcept;
    // Horizontal shift of the right-coloured copy; the left-coloured copy moves the other way.
    float widthOffset() const noexcept;

    float sizeSmoothed = 1.0f;
    float decaySmoothed = 1.8f;
    float diffusionSmoothed = 0.7f;
    float epicSmoothed = 0.0f;
    float levelSmoothed = 0.0f;
    // The level the wave's fill and the card's border take their opacity from: levelSmoothed, held
    // until it has moved by more than shadingStep. Those two cover much of the picture, and a
    // steady signal's flicker of the level would otherwise change all of their pixels, by a level
    // or two of 255, on every frame. Held, they are at most 2 of 255 off.
    float levelForShading = 0.0f;
    static constexpr float shadingStep = 0.05f;
    float widthSmoothed = 1.0f;
    int modeIndex = 0;
    float spinPhase = 0.0f;  // radians, in [0, 2π)
    float pulsePhase = 0.0f; // radians, in [0, 2π)
};

#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the parts of a rotary knob lie, as plain numbers: the look and feel draws from these and
// the tests check them without drawing anything. Angles are clockwise from twelve o'clock.
struct KnobGeometry
{
    // The slider's drawing area (x, y, width, height) as the slider hands it to the look and feel.
    static KnobGeometry forArea (int x, int y, int width, int height) noexcept;

    // The value drawn by a straight line between `start` and `end`: 0 at or below start, 1 at or
    // above end, and 0 whatever the value when the span is empty or reversed.
    static float linearProportion (float value, float start, float end) noexcept;

    // `proportion` (clamped to 0..1) of the way from `startAngle` to `endAngle`.
    static float angleFor (float proportion, float startAngle, float endAngle) noexcept;

    // The pointer before it is rotated: a bar 2 px wide, from `top` to `top + length` along the
    // upward radius (negative y is towards twelve o'clock). It starts 13 px inside the rim, except
    // on bodies so small that it would reach the centre: there it is moved out to end 1 px short
    // of the centre, so it still points at the value.
    struct Pointer
    {
        float top = 0.0f, length = 0.0f;
        float end() const noexcept { return top + length; }
    };
    static Pointer pointerFor (float radius) noexcept;

    juce::Point<float> pointOnArc (float angle) const noexcept;

    juce::Rectangle<float> body; // the knob's circle; empty on tiny knobs
    juce::Point<float> centre;
    float radius = 0.0f;    // of the body
    float arcRadius = 0.0f; // of the track and value arcs, just outside the body
    Pointer pointer;
};

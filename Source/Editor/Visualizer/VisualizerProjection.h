#pragma once

#include <juce_graphics/juce_graphics.h>

// The visualiser's perspective: a point of a figure in unit space, turned about the vertical axis
// by the trail angle, tilted by a fixed 0.45 rad and seen from distance 3, lands on the screen
// around the core centre, scaled by the core radius and shifted sideways by the width offset.
class VisualizerProjection
{
public:
    struct Point3
    {
        float x = 0.0f, y = 0.0f, z = 0.0f;
    };

    VisualizerProjection (float angle, float offset, juce::Point<float> centre, float radius) noexcept;

    juce::Point<float> project (Point3) const noexcept;

    // The nearest depth a point is drawn at. Only a figure swollen by an extreme wet level comes
    // this close to the viewer or passes it; dividing by a depth at or below 0 would throw its
    // points to infinity or mirror them.
    static constexpr float nearestDepth = 0.25f;

private:
    float cosAngle, sinAngle, offset;
    juce::Point<float> centre;
    float radius;
};

/*
 * Turns a slider's rectangle and value into a knob's circle, arcs, pointer and angles by stateless
 * arithmetic.
 */
#include "Editor/LookAndFeel/KnobGeometry.h"

#include <algorithm>
#include <cmath>

KnobGeometry KnobGeometry::forArea (int x, int y, int width, int height) noexcept
{
    const auto area = juce::Rectangle<float> ((float)x, (float)y, (float)width, (float)height).reduced (5.0f);
    const auto side = std::min (area.getWidth(), area.getHeight());
    // The max stops a tiny area from giving a negative size. A 100 × 100 area leaves side 90,
    // diameter 70, radius 35 and arcRadius 39.
    const auto diameter = std::max (0.0f, side - 20.0f);

    KnobGeometry geometry;
    geometry.centre = area.getCentre();
    geometry.body = juce::Rectangle<float> (diameter, diameter).withCentre (geometry.centre);
    geometry.radius = diameter * 0.5f;
    geometry.arcRadius = geometry.radius + 4.0f;
    geometry.pointer = pointerFor (geometry.radius);
    return geometry;
}

float KnobGeometry::linearProportion (float value, float start, float end) noexcept
{
    // Written as a negation so that NaN bounds also return 0.
    if (! (start < end))
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (value - start) / (end - start));
}

float KnobGeometry::angleFor (float proportion, float startAngle, float endAngle) noexcept
{
    return startAngle + juce::jlimit (0.0f, 1.0f, proportion) * (endAngle - startAngle);
}

KnobGeometry::Pointer KnobGeometry::pointerFor (float radius) noexcept
{
    const auto length = 0.33f * radius;
    const auto nearestTop = -1.0f - length; // top that puts the inner end 1 px short of the centre
    // Radius 35 gives top -22 and length 11.55; at radius 10 the first term is +3, so nearestTop,
    // -4.3, wins.
    return { std::min (13.0f - radius, nearestTop), length };
}

juce::Point<float> KnobGeometry::pointOnArc (float angle) const noexcept
{
    // Screen y grows downwards, so angle 0 lies straight above the centre.
    return { centre.x + arcRadius * std::sin (angle), centre.y - arcRadius * std::cos (angle) };
}

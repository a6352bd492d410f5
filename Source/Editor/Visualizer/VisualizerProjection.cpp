/*
 * Projects unit-space points to the screen, with the turn's sine and cosine worked out once per
 * projection and shared by its points.
 */
#include "Editor/Visualizer/VisualizerProjection.h"

#include <algorithm>
#include <cmath>

VisualizerProjection::VisualizerProjection (float angle, float offsetToUse, juce::Point<float> centreToUse,
                                            float radiusToUse) noexcept
    : cosAngle (std::cos (angle))
    , sinAngle (std::sin (angle))
    , offset (offsetToUse)
    , centre (centreToUse)
    , radius (radiusToUse)
{
}

juce::Point<float> VisualizerProjection::project (Point3 p) const noexcept
{
    static const auto tiltSin = std::sin (0.45f), tiltCos = std::cos (0.45f);
    const auto x = p.x * cosAngle - p.z * sinAngle;
    const auto z = p.x * sinAngle + p.z * cosAngle;
    const auto depth = std::max (nearestDepth, p.y * tiltSin + z * tiltCos + 3.0f);
    // The offset stays outside the division, so it shifts near and far points alike. At angle 0,
    // radius 200, the point (1, 0, 0) has depth 3 and lands 66.7 right of the shifted centre.
    return { centre.x + offset + radius * x / depth, centre.y + radius * (p.y * tiltCos - z * tiltSin) / depth };
}

#include "LayerCache.h"

#include <cmath>

int LayerCache::devicePixels (int size, float scale) noexcept
{
    return juce::jmax (1, juce::roundToInt ((float)size * scale));
}

bool LayerCache::isUsable (int width, int height, float scale) noexcept
{
    if (width <= 0 || height <= 0 || ! (scale > 0.0f) || ! std::isfinite (scale))
        return false;
    return (juce::int64)devicePixels (width, scale) * devicePixels (height, scale) <= largestPixelCount;
}

juce::Image& LayerCache::pixelsFor (juce::Point<int> deviceSize)
{
    const auto w = juce::jmax (1, deviceSize.x), h = juce::jmax (1, deviceSize.y);
    const auto format = kind == Kind::opaque ? juce::Image::RGB : juce::Image::ARGB;

    // Grows to the largest size asked for; after a shrink to under a quarter of it, lets the
    // memory go.
    const auto fits = buffer.isValid() && buffer.getWidth() >= w && buffer.getHeight() >= h;
    const auto wasteful = fits && (juce::int64)w * h * 4 < (juce::int64)buffer.getWidth() * buffer.getHeight();
    if (! fits || wasteful)
    {
        buffer = juce::Image (format, w, h, false, juce::SoftwareImageType());
        pixels = {};
    }
    if (pixels.getWidth() != w || pixels.getHeight() != h)
        pixels = buffer.getClippedImage ({ w, h });
    // Whatever a transparent layer leaves uncovered must be transparent, not last time's pixels.
    if (kind == Kind::transparent)
        pixels.clear (pixels.getBounds());
    return pixels;
}

#include "LayerCache.h"

namespace
{
int devicePixels (int size, float scale) noexcept { return juce::jmax (1, juce::roundToInt ((float)size * scale)); }
} // namespace

void LayerCache::setKind (Kind newKind) noexcept
{
    if (newKind == kind)
        return;
    kind = newKind;
    buffer = {};
    pixels = {};
    valid = false;
}

bool LayerCache::isUsable (int width, int height, float scale) noexcept
{
    if (width <= 0 || height <= 0 || ! (scale > 0.0f) || ! std::isfinite (scale))
        return false;
    return (juce::int64)devicePixels (width, scale) * devicePixels (height, scale) <= largestPixelCount;
}

bool LayerCache::isStale (int width, int height, float scale, juce::uint32 version) const noexcept
{
    return ! valid || width != layerWidth || height != layerHeight || scale != layerScale || version != layerVersion;
}

juce::Image& LayerCache::pixelsFor (int width, int height, float scale, juce::uint32 version)
{
    const auto w = devicePixels (width, scale), h = devicePixels (height, scale);
    const auto format = kind == Kind::opaque ? juce::Image::RGB : juce::Image::ARGB;

    // Grows to the largest size asked for; after a shrink to under a quarter of it, lets the
    // memory go.
    const auto fits = buffer.isValid() && buffer.getWidth() >= w && buffer.getHeight() >= h;
    const auto wasteful = fits && (juce::int64)w * h * 4 < (juce::int64)buffer.getWidth() * buffer.getHeight();
    if (! fits || wasteful)
        buffer = juce::Image (format, w, h, false, juce::SoftwareImageType());

    if (pixels.getWidth() != w || pixels.getHeight() != h || ! fits || wasteful)
        pixels = buffer.getClippedImage ({ w, h });
    if (kind == Kind::transparent)
        pixels.clear (pixels.getBounds());

    layerWidth = width;
    layerHeight = height;
    layerScale = scale;
    layerVersion = version;
    valid = true;
    ++renders;
    return pixels;
}

void LayerCache::copyTo (juce::Graphics& g, int width, int height) const
{
    // Device pixels onto device pixels: where the layer's origin falls on a whole pixel this is a
    // plain copy.
    g.drawImageTransformed (pixels, juce::AffineTransform::scale ((float)width / (float)pixels.getWidth(),
                                                                  (float)height / (float)pixels.getHeight()));
}

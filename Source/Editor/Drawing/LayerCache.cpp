#include "Editor/Drawing/LayerCache.h"

#include "Editor/Drawing/DirectCopyRenderer.h"

#include <cmath>

juce::AffineTransform LayerCache::DeviceMapping::toDevice() const noexcept
{
    return juce::AffineTransform::scale (scale).translated (offset.x, offset.y);
}

juce::Point<int> LayerCache::DeviceMapping::deviceSize (int width, int height) const noexcept
{
    return { juce::jmax (1, (int)std::ceil ((float)width * scale + offset.x)),
             juce::jmax (1, (int)std::ceil ((float)height * scale + offset.y)) };
}

LayerCache::DeviceMapping LayerCache::deviceMappingFor (const juce::Component& component, juce::Graphics& g)
{
    DeviceMapping mapping;
    mapping.scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto& top = *component.getTopLevelComponent();
    const auto origin = top.getLocalPoint (&component, juce::Point<float>());
    const auto unit = top.getLocalPoint (&component, juce::Point<float> (1.0f, 0.0f)).getDistanceFrom (origin);
    const auto device = origin * (unit > 0.0f ? mapping.scale / unit : mapping.scale);
    mapping.offset = { device.x - std::floor (device.x), device.y - std::floor (device.y) };
    // Within a hundredth of a pixel of a whole one counts as whole.
    for (auto* c : { &mapping.offset.x, &mapping.offset.y })
        if (*c < 0.01f || *c > 0.99f)
            *c = 0.0f;
    return mapping;
}

void LayerCache::drawDevicePixels (juce::Graphics& g, const juce::Image& devicePixels, const DeviceMapping& mapping,
                                   bool opaque)
{
    // A window's renderer copies an opaque picture's rows under the clip itself.
    if (opaque)
        if (auto* direct = dynamic_cast<DirectCopyRenderer*> (&g.getInternalContext()))
            if (direct->copyOpaque (
                    devicePixels,
                    juce::AffineTransform::translation (-mapping.offset.x, -mapping.offset.y).scaled (1.0f / mapping.scale)))
                return;

    // The framework clips an image to the region through an edge table as tall as the image,
    // whatever the region: the part under the clip goes instead, copied all the same.
    // Where the clip falls between device pixels, one more all round.
    const auto clip = g.getClipBounds().toFloat().transformedBy (mapping.toDevice());
    auto part = clip.getSmallestIntegerContainer();
    if (part.toFloat() != clip)
        part = part.expanded (1);
    part = part.getIntersection (devicePixels.getBounds());
    if (part.isEmpty())
        return;
    const auto& image = part == devicePixels.getBounds() ? devicePixels : devicePixels.getClippedImage (part);
    g.drawImageTransformed (image, juce::AffineTransform::translation ((float)part.getX() - mapping.offset.x,
                                                                       (float)part.getY() - mapping.offset.y)
                                       .scaled (1.0f / mapping.scale));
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

/*
 * Tries to draw an opaque image by copying its rows, and gives up before touching the target if a
 * condition fails. copyOpaque checks clip, opacity, transform and pixel layouts in turn, then
 * copies the part of each clip rectangle that the image covers through copyRow. A true result also
 * covers the cases where nothing would show, so the caller must draw the image itself only after
 * false.
 */
#include "Editor/Drawing/DirectCopyRenderer.h"

#include "Editor/Visualizer/WidePixels.h"

#include <cmath>
#include <cstring>

namespace
{
using Pixels = juce::Image::BitmapData;

// One row of `count` pixels from one layout to another. Both layouts keep blue, green and red in
// the first three bytes of a pixel (and alpha, if any, in the fourth).
void copyRow (const std::uint8_t* from, int fromStride, std::uint8_t* to, int toStride, bool toHasAlpha, int count)
{
    // With four bytes on both sides the source's alpha byte is copied too, which is right only
    // because the caller vouches that it is 255.
    if (fromStride == toStride)
    {
        std::memcpy (to, from, (size_t)count * (size_t)fromStride);
        return;
    }
    if (fromStride == 4)
    {
        WidePixels::copyToThreeBytes (from, to, count);
        return;
    }
    for (int x = 0; x < count; ++x, from += 3, to += 4)
    {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        if (toHasAlpha)
            to[3] = 0xff;
    }
}

bool knownLayout (const Pixels& pixels)
{
#if JUCE_ANDROID || JUCE_BIG_ENDIAN // other byte orders: left to the framework
    juce::ignoreUnused (pixels);
    return false;
#else
    return (pixels.pixelFormat == juce::Image::RGB && (pixels.pixelStride == 3 || pixels.pixelStride == 4))
           || (pixels.pixelFormat == juce::Image::ARGB && pixels.pixelStride == 4);
#endif
}
} // namespace

bool DirectCopyRenderer::copyOpaque (const juce::Image& opaque, const juce::AffineTransform& transform)
{
    auto& state = *stack;
    if (state.clip == nullptr)
        return true; // nothing of it shows
    if (! opaque.isValid() || state.fillType.colour.getAlpha() != 0xff)
        return false;
    auto* rectangles =
        dynamic_cast<juce::RenderingHelpers::SoftwareRendererSavedState::RectangleListRegionType*> (state.clip.get());
    if (rectangles == nullptr)
        return false;

    // Where the framework copies an image without resampling, and to which pixel it rounds it.
    const auto t = state.transform.getTransformWith (transform);
    constexpr auto tolerance = 0.002f;
    if (! (std::abs (t.mat01) < tolerance && std::abs (t.mat10) < tolerance && std::abs (t.mat00 - 1.0f) < tolerance
           && std::abs (t.mat11 - 1.0f) < tolerance))
        return false;
    // Offsets in 1/256 pixel; 224 masks the bits worth an eighth or more. An offset of 10.1 gives
    // 2585, remainder 25, and passes; 10.2 gives 2611, remainder 51, and is refused because it
    // would need resampling.
    auto tx = (int)(t.getTranslationX() * 256.0f), ty = (int)(t.getTranslationY() * 256.0f);
    if (state.interpolationQuality != juce::Graphics::lowResamplingQuality && ((tx | ty) & 224) != 0)
        return false;
    tx = (tx + 128) >> 8;
    ty = (ty + 128) >> 8;

    const Pixels from (opaque, Pixels::readOnly);
    // A four-byte source must be ARGB: the spare byte of a four-byte RGB pixel would otherwise
    // land in the target's alpha.
    if (! knownLayout (from) || (from.pixelFormat == juce::Image::ARGB) != (from.pixelStride == 4))
        return false;
    const auto area =
        juce::Rectangle<int> (tx, ty, opaque.getWidth(), opaque.getHeight()).getIntersection (state.image.getBounds());
    if (area.isEmpty())
        return true;
    const Pixels to (state.image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), Pixels::readWrite);
    if (! knownLayout (to))
        return false;

    const auto toHasAlpha = to.pixelFormat == juce::Image::ARGB;
    for (const auto& rectangle : rectangles->clip)
    {
        const auto part = rectangle.getIntersection (area);
        // Source columns count from tx, target columns from the area's left edge. With tx = -5 and
        // an area starting at 0, target column 10 takes source column 15.
        for (int y = part.getY(); y < part.getBottom(); ++y)
            copyRow (from.getPixelPointer (part.getX() - tx, y - ty), from.pixelStride,
                     to.getPixelPointer (part.getX() - area.getX(), y - area.getY()), to.pixelStride, toHasAlpha,
                     part.getWidth());
    }
    return true;
}

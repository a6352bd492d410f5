#pragma once

#include <juce_graphics/juce_graphics.h>

// A layer that changes far less often than what is drawn over it (a background, a card and its
// shadow), drawn once into device pixels and copied from there. It is drawn again only when its
// size, its mapping onto the device's pixels or the caller's version of its contents changes; a
// live resize reuses the pixel buffer while it is large enough, instead of allocating one per
// step.
class LayerCache
{
public:
    // Opaque layers keep three bytes a pixel and copy without blending; others are composited.
    enum class Kind
    {
        opaque,
        transparent
    };
    explicit LayerCache (Kind kindToUse) noexcept : kind (kindToUse) {}

    // Draws the layer over (0, 0, width, height) of g's coordinates. `paintLayer (Graphics&)`
    // draws it in those coordinates; it runs only when the cached pixels are out of date, or on
    // every call where a cache would not pay (a picture larger than any screen).
    template <typename Painter>
    void draw (juce::Graphics& g, int width, int height, juce::uint32 version, Painter&& paintLayer)
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        if (! isUsable (width, height, scale))
        {
            paintLayer (g);
            return;
        }
        const auto w = devicePixels (width, scale), h = devicePixels (height, scale);
        const auto toDevice = juce::AffineTransform::scale ((float)w / (float)width, (float)h / (float)height);
        const auto& layer = render (width, height, toDevice, { w, h }, version, paintLayer);
        // Device pixels onto device pixels: where the layer's origin falls on a whole pixel this
        // is a plain copy.
        g.drawImageTransformed (layer, juce::AffineTransform::scale ((float)width / (float)w, (float)height / (float)h));
    }

    // The layer of a component width × height, drawn through `toDevice` into an image of
    // `deviceSize` pixels; painted again only when one of these or `version` changed.
    template <typename Painter>
    const juce::Image& render (int width, int height, const juce::AffineTransform& toDevice, juce::Point<int> deviceSize,
                               juce::uint32 version, Painter&& paintLayer)
    {
        const Key key { width, height, toDevice, deviceSize, version };
        if (! valid || ! (key == drawn))
        {
            juce::Graphics layer (pixelsFor (deviceSize));
            layer.addTransform (toDevice);
            paintLayer (layer);
            drawn = key;
            valid = true;
            ++renders;
        }
        return pixels;
    }

    // Forgets the pixels (not the buffer): the next draw paints the layer again.
    void invalidate() noexcept { valid = false; }

    // How many times the layer has been painted into the cache (for tests and benchmarks).
    int getRenderCount() const noexcept { return renders; }

    // The device pixels `draw` keeps: a 200 % window on a screen of pixel scale 2.
    static constexpr juce::int64 largestPixelCount = 4480LL * 2720LL;

private:
    struct Key
    {
        int width, height;
        juce::AffineTransform toDevice;
        juce::Point<int> deviceSize;
        juce::uint32 version;

        bool operator== (const Key& o) const noexcept
        {
            return width == o.width && height == o.height && toDevice == o.toDevice && deviceSize == o.deviceSize
                   && version == o.version;
        }
    };

    static int devicePixels (int size, float scale) noexcept;
    static bool isUsable (int width, int height, float scale) noexcept;
    juce::Image& pixelsFor (juce::Point<int> deviceSize);

    const Kind kind;
    juce::Image buffer; // may be larger than the layer: the layer is its top-left corner
    juce::Image pixels; // that corner
    Key drawn {};
    bool valid = false;
    int renders = 0;
};

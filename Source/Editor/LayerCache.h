#pragma once

#include <juce_graphics/juce_graphics.h>

// A layer that changes far less often than what is drawn over it (a background, a card and its
// shadow), drawn once into device pixels and copied from there. It is drawn again only when its
// size, the device's pixel scale or the caller's version of its contents changes; a live resize
// reuses the pixel buffer while it is large enough, instead of allocating one per step.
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

    // A layer that turns opaque (a backdrop now lies under it) or transparent again.
    void setKind (Kind) noexcept;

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
        if (isStale (width, height, scale, version))
        {
            auto& pixels = pixelsFor (width, height, scale, version);
            juce::Graphics layer (pixels);
            layer.addTransform (juce::AffineTransform::scale ((float)pixels.getWidth() / (float)width,
                                                              (float)pixels.getHeight() / (float)height));
            paintLayer (layer);
        }
        copyTo (g, width, height);
    }

    // Forgets the pixels (not the buffer): the next draw paints the layer again.
    void invalidate() noexcept { valid = false; }

    // How many times the layer has been painted into the cache (for tests and benchmarks).
    int getRenderCount() const noexcept { return renders; }

    // The device pixels a cache may hold: a 200 % window on a screen of pixel scale 2.
    static constexpr juce::int64 largestPixelCount = 4480LL * 2720LL;

private:
    static bool isUsable (int width, int height, float scale) noexcept;
    bool isStale (int width, int height, float scale, juce::uint32 version) const noexcept;
    juce::Image& pixelsFor (int width, int height, float scale, juce::uint32 version);
    void copyTo (juce::Graphics&, int width, int height) const;

    Kind kind;
    juce::Image buffer; // may be larger than the layer: the layer is its top-left corner
    juce::Image pixels; // that corner
    int layerWidth = 0, layerHeight = 0;
    float layerScale = 0.0f;
    juce::uint32 layerVersion = 0;
    bool valid = false;
    int renders = 0;
};

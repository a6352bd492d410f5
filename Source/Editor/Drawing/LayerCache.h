#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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

    // Where a component's origin falls among the device's pixels, and how many device pixels one
    // of its units spans, when it paints into `g`. The top-level component's origin lies on a
    // whole pixel, both in a window and in a picture of it.
    struct DeviceMapping
    {
        float scale = 1.0f;
        juce::Point<float> offset; // the origin's position within its pixel, each in [0, 1)

        juce::AffineTransform toDevice() const noexcept;
        juce::Point<int> deviceSize (int width, int height) const noexcept;
        bool operator== (const DeviceMapping& o) const noexcept { return scale == o.scale && offset == o.offset; }
    };
    static DeviceMapping deviceMappingFor (const juce::Component&, juce::Graphics&);

    // Draws the layer over the bounds of `component`, which is painting into g. `paintLayer
    // (Graphics&)` draws it in the component's coordinates; it runs only when the cached pixels
    // are out of date, or on every call where a cache would not pay (a picture larger than any
    // screen). The pixels are drawn on the device's grid, so they are copied, never resampled.
    template <typename Painter>
    void draw (juce::Graphics& g, const juce::Component& component, juce::uint32 version, Painter&& paintLayer)
    {
        const auto width = component.getWidth(), height = component.getHeight();
        const auto mapping = deviceMappingFor (component, g);
        const auto size = mapping.deviceSize (width, height);
        if (width <= 0 || height <= 0 || ! (mapping.scale > 0.0f) || (juce::int64)size.x * size.y > largestPixelCount)
        {
            paintLayer (g);
            return;
        }
        drawDevicePixels (g, render (width, height, mapping.toDevice(), size, version, paintLayer), mapping);
    }

    // Draws a component's picture held in device pixels (drawn through `mapping.toDevice()`) into
    // `g`, the component's graphics: only the part within g's clip, so that a small repaint of a
    // large picture costs what its area costs. An opaque picture (RGB, or ARGB whose pixels the
    // caller knows to be opaque) is copied where it lands on whole pixels of the window.
    static void drawDevicePixels (juce::Graphics& g, const juce::Image& devicePixels, const DeviceMapping& mapping,
                                  bool opaque);
    static void drawDevicePixels (juce::Graphics& g, const juce::Image& devicePixels, const DeviceMapping& mapping)
    {
        drawDevicePixels (g, devicePixels, mapping, devicePixels.getFormat() == juce::Image::RGB);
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

    juce::Image& pixelsFor (juce::Point<int> deviceSize);

    const Kind kind;
    juce::Image buffer; // may be larger than the layer: the layer is its top-left corner
    juce::Image pixels; // that corner
    Key drawn {};
    bool valid = false;
    int renders = 0;
};

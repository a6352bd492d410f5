#pragma once

#include "Editor/Visualizer/CoverageMask.h"
#include "Editor/Visualizer/TileMap.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

// Draws into an ARGB image held in device pixels (the visualiser's frame) with a subset of
// Graphics' calls, through the framework's own edge tables and its pixel arithmetic (four pixels
// at a time where the processor allows), so shapes come out as Graphics would draw them. What it leaves out is what a frame
// of many small shapes and two large gradients pays for in Graphics: an edge table as tall as the whole clip region for
// every shape, the clip region applied to each, saved states, and gradients evaluated through double precision per pixel.
//
// Coordinates are the component's; `toDevice` maps them onto the image's pixels.
class VisualizerCanvas
{
public:
    // The masks in which drawLines and fillDots gather their batches, kept by the caller from frame
    // to frame so that their storage is reused; without them each shape is drawn on its own.
    using LineMasks = std::array<CoverageMask, 4>;

    // With `drawn` (of the frame's size), every tile the canvas draws into is marked there.
    VisualizerCanvas (const juce::Image& frame, const juce::AffineTransform& toDevice, LineMasks* = nullptr,
                      TileMap* drawn = nullptr);

    void setColour (juce::Colour) noexcept;
    // Shapes in a solid colour are drawn twice, in `first` and then in `second` (two figures of the
    // same shapes in two colours, one over the other), each in one pass over its pixels.
    void setColours (juce::Colour first, juce::Colour second) noexcept;
    void setGradientFill (const juce::ColourGradient&);
    // The same gradient, for fills straight onto pixels that `composed` (of the frame's size) holds
    // within `composedArea` (device pixels) with this gradient already blended over them: a pixel
    // the fill covers fully takes composed's pixel, a copy instead of a blend. Partly covered
    // pixels blend as usual, and so does a whole shape that reaches outside the area.
    // The frame already holds composed's pixels within `kept` (device pixels, within
    // composedArea), which the fill must cover fully: it leaves them as they are, and does not count
    // them as drawn.
    // Where the frame holds something else beneath the fill (up to three ranges of device columns,
    // `blended`, apart from `kept`), it blends there as without composed pixels.
    using Columns = std::array<juce::Range<int>, 3>;
    void setGradientFill (const juce::ColourGradient&, const juce::Image& composed, juce::Rectangle<int> composedArea,
                          juce::Rectangle<int> kept = {}, const Columns& blended = {});

    void fillPath (const juce::Path&);
    void fillRect (juce::Rectangle<float>);
    // Whole device pixels, each covered fully.
    void fillDeviceArea (juce::Rectangle<int>);
    void drawEllipse (juce::Rectangle<float>, float lineThickness);
    // In a solid colour, a line's pixels take the coverage an edge table would give them without
    // one being built (a few times faster); in a gradient, through an edge table.
    void drawLine (juce::Line<float>, float lineThickness);
    // Lines in the current colour, as drawLine draws them one after another (within a level or two
    // where they cross): their coverage is gathered in a mask and blended once. The same lines
    // drawn again in a colour of the same alpha (the two figures with no stereo offset between
    // them) reuse the mask of the last few batches that holds them.
    void drawLines (const juce::Line<float>* lines, size_t count, float lineThickness);
    // Dots (filled circles) in the current colour as one shape, as a path of their ellipses fills:
    // where two overlap, covered once. Reused from a mask as drawLines' lines are.
    void fillDots (const juce::Point<float>* centres, size_t count, float diameter);
    // A rounded rectangle's outline (as Graphics::drawRoundedRectangle strokes it) in this canvas's
    // device pixels: a caller may keep it while the rectangle and the mapping stay the same, and
    // fill it with fillShape.
    juce::EdgeTable roundedRectangleOutline (juce::Rectangle<float>, float cornerSize, float lineThickness);
    void fillShape (const juce::EdgeTable&);
    juce::Rectangle<int> getBounds() const noexcept { return { pixels.width, pixels.height }; }
    void strokePath (const juce::Path&, const juce::PathStrokeType&);

    const juce::AffineTransform& getTransform() const noexcept { return toDevice; }

    // A path for callers to build shapes in (dots, rings) without allocating one each frame.
    juce::Path& scratch() noexcept { return scratchPath; }

private:
    void fillEdgeTable (const juce::EdgeTable&);
    // The gradient's table of colours and its ends in device pixels; returns its entries.
    int prepareGradient();
    // The kept mask that holds `batch`, or the least recently used one started over `deviceBounds`.
    CoverageMask& maskFor (const CoverageMask::Batch& batch, juce::Rectangle<float> deviceBounds);
    // Blends the batch's mask, made first by `gather (mask)` unless a kept mask holds the batch.
    template <typename Gather>
    void blendBatch (const CoverageMask::Batch& batch, juce::Rectangle<float> deviceBounds, Gather&& gather);
    void blendMask (const CoverageMask&);
    void markDrawn (const CoverageMask&);
    juce::Rectangle<int> limitsFor (juce::Rectangle<float> deviceArea) const noexcept;

    juce::Image::BitmapData pixels;
    const juce::AffineTransform toDevice;
    const float pixelScale;
    LineMasks* const masks;
    TileMap* const drawnTiles;

    juce::Colour colour;
    std::optional<juce::Colour> secondColour;
    bool gradientFill = false;
    juce::ColourGradient gradient;
    const juce::Image* composedGradient = nullptr;
    juce::Rectangle<int> composedArea, keptArea;
    Columns blendedColumns;                   // left to right and apart, empty ones last
    std::vector<juce::PixelARGB> lookupTable; // the gradient's colours; its storage is kept from fill to fill
    juce::Point<float> gradientStart, gradientEnd;
    juce::Path scratchPath, strokeScratch, shapeScratch;
};

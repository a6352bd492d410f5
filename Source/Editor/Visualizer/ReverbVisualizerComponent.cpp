#include "Editor/Visualizer/ReverbVisualizerComponent.h"

#include "Core/ParameterIds.h"
#include "Editor/LookAndFeel/CustomLookAndFeel.h"
#include "Editor/Visualizer/FrameDifference.h"
#include "Editor/Visualizer/VisualizerColours.h"
#include "Editor/Visualizer/VisualizerFigures.h"
#include "Editor/Visualizer/VisualizerProjection.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
using Colours = VisualizerColours;
namespace Figures = VisualizerFigures;

float read (const std::atomic<float>* value, float fallback) noexcept
{
    return value != nullptr ? value->load (relaxed) : fallback;
}

const std::atomic<float>* rawValue (juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    const auto* value = parameters.getRawParameterValue (id);
    jassert (value != nullptr);
    return value;
}

// Sparks of one colour, gathered before they are drawn as one shape.
struct Sparks
{
    std::array<juce::Point<float>, 64> centres;
    size_t count = 0;

    void add (juce::Point<float> centre) noexcept
    {
        jassert (count < centres.size());
        if (count < centres.size())
            centres[count++] = centre;
    }
};

// Lines as separate strokes, blending where they cross.
template <std::size_t count, typename Edges>
void drawEdges (VisualizerCanvas& canvas, const std::array<juce::Point<float>, count>& points, const Edges& edges,
                float thickness)
{
    std::array<juce::Line<float>, count*(count - 1) / 2> lines; // one for each pair of points at most
    size_t n = 0;
    for (const auto& edge : edges)
        lines[n++] = { points[edge.a], points[edge.b] };
    canvas.drawLines (lines.data(), n, thickness);
}

// Dots of one colour and size as one shape: where two overlap they are covered once instead of
// blended twice, which the eye cannot tell at this size.
template <std::size_t count>
void drawDots (VisualizerCanvas& canvas, const std::array<juce::Point<float>, count>& centres, float size)
{
    canvas.fillDots (centres.data(), count, size);
}

template <std::size_t count>
std::array<juce::Point<float>, count> projected (const VisualizerProjection& projection,
                                                 const std::array<VisualizerProjection::Point3, count>& points)
{
    std::array<juce::Point<float>, count> result;
    for (size_t i = 0; i < count; ++i)
        result[i] = projection.project (points[i]);
    return result;
}

void strokeRing (VisualizerCanvas& canvas, const VisualizerProjection& projection, int plane, float scale, float thickness)
{
    auto& ring = canvas.scratch();
    ring.clear();
    ring.startNewSubPath (projection.project (Figures::ringPoint (plane, scale, 0)));
    for (int m = 1; m < Figures::ringPointCount; ++m)
        ring.lineTo (projection.project (Figures::ringPoint (plane, scale, m)));
    canvas.strokePath (ring, juce::PathStrokeType (thickness));
}

} // namespace

ReverbVisualizerComponent::RawValues::RawValues (juce::AudioProcessorValueTreeState& parameters)
    : diffusion (rawValue (parameters, ParameterIds::diffusion))
    , stereoWidth (rawValue (parameters, ParameterIds::stereoWidth))
    , modRateHz (rawValue (parameters, ParameterIds::modRateHz))
    , lowCutHz (rawValue (parameters, ParameterIds::lowCutHz))
    , highCutHz (rawValue (parameters, ParameterIds::highCutHz))
{
}

ReverbVisualizerComponent::ReverbVisualizerComponent (NimbaraAudioProcessor& p) : processor (p), raw (p.parameters)
{
    statusTitleLabel.setFont (juce::Font (10.0f, juce::Font::bold));
    statusTitleLabel.setColour (juce::Label::textColourId, Colours::captionGrey);
    statusTitleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (statusTitleLabel);

    statusLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    statusLabel.setColour (juce::Label::textColourId, Colours::statusGrey);
    statusLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (statusLabel);
}

ReverbVisualizerComponent::~ReverbVisualizerComponent() = default;

void ReverbVisualizerComponent::setBackdrop (Backdrop newBackdrop)
{
    backdrop = std::move (newBackdrop);
    setOpaque (backdrop.paint != nullptr);
    repaint();
}

void ReverbVisualizerComponent::tick()
{
    const auto& snapshot = processor.snapshot;
    VisualizerState::Inputs in;
    in.sizePercent = snapshot.size.load (relaxed);
    in.decaySec = snapshot.decaySec.load (relaxed);
    in.diffusionPercent = read (raw.diffusion, in.diffusionPercent);
    in.epicPercent = snapshot.epicEngine.load (relaxed);
    in.wetLevel = processor.wetLevel.load (relaxed);
    in.widthPercent = read (raw.stereoWidth, in.widthPercent);
    in.mode = snapshot.mode.load (relaxed);
    in.modRateHz = read (raw.modRateHz, in.modRateHz);
    state.tick (in);
    ++ticks;

    const auto status = VisualizerState::statusFor (in.epicPercent);
    statusLabel.setText (status.text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, status.colour);

    // The state keeps moving while the window is minimised or hidden, but nothing is drawn.
    if (! isShowing())
        return;
    if (! lastMapping.has_value() || repaintAllNextTick)
    {
        repaintAllNextTick = false;
        repaint();
        askedToRepaint.addWithoutMerging (getLocalBounds());
        return;
    }
    for (const auto& area : FrameDifference::fewRegions (renderFrame (*lastMapping)))
    {
        repaint (area);
        askedToRepaint.addWithoutMerging (area);
    }
    // Should the window not paint for a while, the areas become their bounds rather than pile up.
    if (askedToRepaint.getNumRectangles() > 64)
    {
        const auto bounds = askedToRepaint.getBounds();
        askedToRepaint.clear();
        askedToRepaint.addWithoutMerging (bounds);
    }
}

void ReverbVisualizerComponent::resized()
{
    const auto labels = VisualizerLayout::labelsFor (getWidth(), getHeight());
    statusTitleLabel.setBounds (labels.caption);
    statusLabel.setBounds (labels.status);
}

ReverbVisualizerComponent::FrameKey ReverbVisualizerComponent::keyFor (const DeviceMapping& mapping) const
{
    const auto backdropVersion = backdrop.paint != nullptr && backdrop.version != nullptr ? backdrop.version() : 0u;
    return {
        ticks, getWidth(), getHeight(), mapping, backdropVersion, read (raw.lowCutHz, 120.0f), read (raw.highCutHz, 14000.0f)
    };
}

juce::RectangleList<int> ReverbVisualizerComponent::renderFrame (const DeviceMapping& mapping)
{
    const auto key = keyFor (mapping);
    const auto w = key.width, h = key.height;
    const auto toDevice = mapping.toDevice();
    const auto frameSize = mapping.deviceSize (w, h);
    const auto frameWidth = frameSize.x, frameHeight = frameSize.y;
    const auto sized = [&] (juce::Image& image, juce::Image::PixelFormat format) {
        if (! image.isValid() || image.getFormat() != format || image.getWidth() != frameWidth
            || image.getHeight() != frameHeight)
        {
            image = juce::Image (format, frameWidth, frameHeight, false, juce::SoftwareImageType());
            return true;
        }
        return false;
    };
    auto& drawn = drawnFrames[nextDrawn];
    const auto& previous = drawnFrames[1 - nextDrawn];
    auto& drawnBase = drawnBases[nextDrawn];
    const auto& previousBase = drawnBases[1 - nextDrawn];
    // With a backdrop every pixel is opaque, and the window's renderer copies the frame's rows
    // (LayerCache::drawDevicePixels): four bytes a pixel, as the window holds them.
    if (sized (drawn, juce::Image::ARGB))
        drawnBase.reset();

    const auto& still = card.render (w, h, toDevice, { frameWidth, frameHeight }, key.backdropVersion,
                                     [&] (juce::Graphics& layer) { paintStillLayer (layer); });
    const auto layout = VisualizerLayout::forSize ((float)w, (float)h);
    const auto colours = Colours::forEpic (state.epicSmoothed);
    const auto wave = prepareWave (layout, colours.wave, still, state.epicSmoothed > 0.01f, toDevice);
    const Base base { card.getRenderCount(), wave.kept.isEmpty() ? 0u : composedBlends, wave.kept };

    // The frame holds its base outside the tiles its last picture was drawn into: only those are
    // put back, unless the base itself changed.
    auto& tiles = drawnTiles[nextDrawn];
    using Pixels = juce::Image::BitmapData;
    const Pixels stillPixels (still, Pixels::readOnly), drawnPixels (drawn, Pixels::readWrite);
    std::optional<Pixels> keptPixels;
    if (! base.kept.isEmpty())
        keptPixels.emplace (stillWithWaveGradient, Pixels::readOnly);
    const auto restore = [&] (juce::Rectangle<int> area) {
        const auto kept = area.getIntersection (base.kept);
        if (kept.isEmpty())
        {
            copyPixels (stillPixels, drawnPixels, area);
            return;
        }
        copyPixels (*keptPixels, drawnPixels, kept);
        for (const auto& part :
             { area.withBottom (kept.getY()), area.withTop (kept.getBottom()),
               kept.withX (area.getX()).withRight (kept.getX()), kept.withX (kept.getRight()).withRight (area.getRight()) })
            if (! part.isEmpty())
                copyPixels (stillPixels, drawnPixels, part);
    };
    if (tiles.getWidth() != frameWidth || tiles.getHeight() != frameHeight)
    {
        tiles.reset (frameWidth, frameHeight);
        drawnBase.reset();
    }
    if (drawnBase == base)
        tiles.forEachRun (restore);
    else
        restore (drawn.getBounds());
    tiles.clear();
    drawnBase = base;
    {
        VisualizerCanvas canvas (drawn, toDevice, &lineMasks, &tiles);
        paintPicture (canvas, layout, colours, wave);
    }

    // The window shows this frame from now on, but only where it differs from the one drawn
    // before is it repainted. Where neither frame was drawn into, both hold the same base.
    juce::RectangleList<int> changed;
    const auto comparable = previous.isValid() && previous.getBounds() == drawn.getBounds() && shownKey.mapping == mapping
                            && shownKey.width == w && shownKey.height == h;
    if (comparable)
    {
        const TileMap* within = nullptr;
        if (previousBase == base)
        {
            comparedTiles = tiles;
            comparedTiles.unite (drawnTiles[1 - nextDrawn]);
            within = &comparedTiles;
        }
        const auto fromDevice = toDevice.inverted();
        // Device tiles back to the component's coordinates, rounded outwards. They may overlap by
        // a pixel: fewRegions joins them anyway, and merging each into the list would cost more.
        for (const auto& tile : FrameDifference::changedTiles (previous, drawn, TileMap::tileSize, within))
            changed.addWithoutMerging (tile.toFloat().transformedBy (fromDevice).getSmallestIntegerContainer().expanded (1));
        changed.clipTo (getLocalBounds());
    }
    else
    {
        changed.add (getLocalBounds());
    }

    nextDrawn = 1 - nextDrawn;
    shownKey = key;
    return changed;
}

void ReverbVisualizerComponent::paint (juce::Graphics& g)
{
    const auto mapping = LayerCache::deviceMappingFor (*this, g);
    if (getWidth() <= 0 || getHeight() <= 0 || ! (mapping.scale > 0.0f))
        return;
    lastMapping = mapping;

    // Normally the tick has drawn the frame; a new size or pixel grid, or settings that changed
    // since, draw it now. Whatever of it lies outside this paint's area reaches the window with
    // the next tick.
    if (! (latestFrame().isValid() && shownKey == keyFor (mapping)))
    {
        renderFrame (mapping);
        repaintAllNextTick = ! g.getClipBounds().contains (getLocalBounds());
    }

    // Device pixels onto device pixels: a plain copy wherever the origin was found on the grid.
    // Each area the ticks asked for is copied under a clip of its own rectangle: the framework
    // clips an image to a region of several rectangles row by row, at about the cost of the copy.
    // Whatever else the clip holds (the window or the host asked for it) is copied after.
    const auto opaque = backdrop.paint != nullptr;
    const juce::Graphics::ScopedSaveState saved (g);
    for (const auto& area : askedToRepaint)
        if (g.clipRegionIntersects (area))
        {
            const juce::Graphics::ScopedSaveState savedForArea (g);
            g.reduceClipRegion (area);
            LayerCache::drawDevicePixels (g, latestFrame(), mapping, opaque);
        }
    for (const auto& area : askedToRepaint)
        g.excludeClipRegion (area);
    askedToRepaint.clear();
    if (! g.isClipEmpty())
        LayerCache::drawDevicePixels (g, latestFrame(), mapping, opaque);
}

void ReverbVisualizerComponent::paintStillLayer (juce::Graphics& g) const
{
    if (backdrop.paint != nullptr)
    {
        const juce::Graphics::ScopedSaveState saved (g);
        backdrop.paint (g);
    }
    drawPanelBackground (g, getLocalBounds().toFloat(), false);
    g.setColour (Colours::at (Colours::shadow, 0.4f));
    g.fillRoundedRectangle (VisualizerLayout::forSize ((float)getWidth(), (float)getHeight()).inner, 8.0f);
}

void ReverbVisualizerComponent::copyPixels (const juce::Image::BitmapData& from, const juce::Image::BitmapData& to,
                                            juce::Rectangle<int> area)
{
    jassert (from.pixelFormat == juce::Image::ARGB && to.pixelFormat == juce::Image::ARGB && from.width == to.width
             && from.height == to.height);
    area = area.getIntersection ({ from.width, from.height });
    for (int y = area.getY(); y < area.getBottom(); ++y)
        std::memcpy (to.getPixelPointer (area.getX(), y), from.getPixelPointer (area.getX(), y),
                     (size_t)area.getWidth() * sizeof (juce::PixelARGB));
}

void ReverbVisualizerComponent::paintPicture (VisualizerCanvas& canvas, const VisualizerLayout& layout,
                                              const VisualizerColours& colours, const WaveFill& wave) const
{
    const auto level = state.levelSmoothed, epic = state.epicSmoothed;

    if (epic > 0.01f)
        paintShafts (canvas, layout);

    paintWave (canvas, colours.wave, wave);

    const auto radius = VisualizerLayout::coreRadius (state.sizeSmoothed, level, state.pulsePhase);
    if (epic > 0.05f)
        paintHalo (canvas, layout.core, radius, colours.rightFigure);

    const auto trails = state.trailCount();
    const auto offset = state.widthOffset();
    for (int j = trails - 1; j >= 0; --j) // the newest copy last, on top
    {
        const auto angle = state.spinPhase - 0.08f * (float)j;
        const auto alpha = VisualizerState::trailAlpha (j, trails);
        // Older copies that coincide (no stereo offset) are one figure in two colours: each of its
        // shapes blends the left copy's colour and then the right's in one pass. (Their edges
        // and dots are faint: where they overlap, the order of the four blends changes a pixel by
        // a few levels. The newest copy, whose inner figure and sparks cross its edges in strong
        // colours, is drawn copy by copy.)
        if (offset == 0.0f && j > 0)
        {
            paintFigure (canvas, { angle, 0.0f, layout.core, radius, colours.leftFigure, j, alpha, colours.rightFigure });
            continue;
        }
        paintFigure (canvas, { angle, -offset, layout.core, radius, colours.leftFigure, j, alpha, {} });
        paintFigure (canvas, { angle, offset, layout.core, radius, colours.rightFigure, j, alpha, {} });
    }

    // The border's shape stays while the size does: only its colour follows the level (held in
    // steps, as the wave's fill's).
    const BorderKey borderKey { layout.inner, canvas.getTransform(), canvas.getBounds() };
    if (! border.has_value() || ! (borderKey == borderShapeKey))
    {
        border = canvas.roundedRectangleOutline (layout.inner, 8.0f, 1.5f);
        borderShapeKey = borderKey;
    }
    canvas.setColour (Colours::at (colours.border, 0.05f + 0.1f * state.levelForShading));
    canvas.fillShape (*border);
}

void ReverbVisualizerComponent::paintShafts (VisualizerCanvas& canvas, const VisualizerLayout& layout) const
{
    const auto epic = state.epicSmoothed;
    const auto top = layout.inner.getY(), height = layout.inner.getHeight();
    if (layout.inner.isEmpty()) // a gradient of radius 0 has nothing to spread over
        return;

    for (int i = 0; i < 3; ++i)
    {
        const auto shaft = layout.shaft (i, state.spinPhase);
        const auto colour = Colours::shaft (shaft.sway, epic);
        juce::ColourGradient gradient (Colours::at (colour, 0.05f * epic), shaft.centreX, top, Colours::transparentBlack,
                                       shaft.centreX, top + height, true);
        gradient.addColour (0.35, Colours::at (colour, 0.14f * epic));
        gradient.addColour (0.65, Colours::at (colour, 0.14f * epic));
        canvas.setGradientFill (gradient);
        canvas.fillRect (juce::Rectangle<float> (shaft.centreX - shaft.width * 0.5f, top, shaft.width, height));
    }
}

ReverbVisualizerComponent::WaveFill ReverbVisualizerComponent::prepareWave (const VisualizerLayout& layout,
                                                                            juce::Colour waveColour,
                                                                            const juce::Image& still, bool shafts,
                                                                            const juce::AffineTransform& toDevice) const
{
    const auto level = state.levelSmoothed;
    const auto points = layout.wave (state.decaySmoothed, read (raw.lowCutHz, 120.0f), read (raw.highCutHz, 14000.0f), level,
                                     state.pulsePhase);

    auto& wave = waveScratch;
    wave.clear();
    wave.startNewSubPath (points.front());
    for (size_t n = 1; n < points.size(); ++n)
        wave.lineTo (points[n]);

    WaveFill result;
    const auto& area = layout.waveArea;
    // With no width there is nothing to fill, and the gradient's two ends would coincide; with
    // no height the fill still spans the swing of the wave about its rest line.
    result.filled = area.getWidth() > 0.0f;
    if (! result.filled)
        return result;

    auto& fill = waveFillScratch;
    fill = wave;
    fill.lineTo (area.getBottomRight());
    fill.lineTo (area.getBottomLeft());
    fill.closeSubPath();

    result.gradient =
        juce::ColourGradient (Colours::at (waveColour, 0.08f + 0.12f * state.levelForShading), area.getX(),
                              layout.waveMiddle, Colours::transparentBlack, area.getRight(), area.getBottom(), false);
    result.gradient.addColour (0.45, Colours::at (waveColour, 0.02f));
    const auto steady = result.gradient == lastWaveGradient;
    lastWaveGradient = result.gradient;

    // With shafts, the fill still lies on the still layer between them. While the gradient follows
    // the Epic Engine's colour from frame to frame, blending it there costs less than blending it
    // into the composed layer each time.
    if (shafts && ! steady)
        return result;
    const auto needed = fill.getBoundsTransformed (toDevice).getSmallestIntegerContainer().expanded (1);
    result.composed = &stillWithGradient (still, result.gradient, toDevice, needed); // sets composedArea
    if (shafts)
    {
        for (size_t i = 0; i < result.underShafts.size(); ++i)
        {
            // A pixel's margin either side: the shaft's edge table reaches into the pixels it touches.
            const auto shaft = layout.shaft ((int)i, state.spinPhase);
            const auto left = juce::Point<float> (shaft.centreX - shaft.width * 0.5f, 0.0f).transformedBy (toDevice).x;
            const auto right = juce::Point<float> (shaft.centreX + shaft.width * 0.5f, 0.0f).transformedBy (toDevice).x;
            result.underShafts[i] = { (int)std::floor (left) - 1, (int)std::ceil (right) + 1 };
        }
        return result;
    }

    // Below the lowest the wave reaches while the gradient stays (the level held for shading
    // moves once the level is a step away), the fill covers whole pixels alike from frame to
    // frame: the frames keep them, as they keep the still layer.
    auto lowest = layout.waveMiddle + VisualizerLayout::waveReach (state.levelForShading + VisualizerState::shadingStep);
    for (const auto& p : points)
        lowest = juce::jmax (lowest, p.y);
    if (composedKeptLowest.has_value() && *composedKeptLowest >= lowest && composedKeptBlends == composedBlends)
        lowest = *composedKeptLowest;
    composedKeptLowest = lowest;
    composedKeptBlends = composedBlends;
    const auto topLeft = juce::Point<float> (area.getX(), lowest).transformedBy (toDevice);
    const auto bottomRight = area.getBottomRight().transformedBy (toDevice);
    // A pixel's margin all round: an edge on a pixel's border may still leave it a level short.
    const auto kept =
        juce::Rectangle<int>::leftTopRightBottom ((int)std::ceil (topLeft.x) + 1, (int)std::ceil (topLeft.y) + 1,
                                                  (int)std::floor (bottomRight.x) - 1, (int)std::floor (bottomRight.y) - 1);
    if (! kept.isEmpty() && composedArea.contains (kept))
        result.kept = kept;
    return result;
}

void ReverbVisualizerComponent::paintWave (VisualizerCanvas& canvas, juce::Colour waveColour, const WaveFill& fill) const
{
    if (fill.filled)
    {
        if (fill.composed != nullptr)
            canvas.setGradientFill (fill.gradient, *fill.composed, composedArea, fill.kept, fill.underShafts);
        else
            canvas.setGradientFill (fill.gradient);
        canvas.fillPath (waveFillScratch);
    }

    canvas.setColour (Colours::at (waveColour, 0.35f + 0.35f * state.levelSmoothed));
    canvas.strokePath (waveScratch, juce::PathStrokeType (1.8f));
}

const juce::Image& ReverbVisualizerComponent::stillWithGradient (const juce::Image& still,
                                                                 const juce::ColourGradient& gradient,
                                                                 const juce::AffineTransform& toDevice,
                                                                 juce::Rectangle<int> needed) const
{
    auto& composed = stillWithWaveGradient;
    needed = needed.getIntersection (still.getBounds());
    const auto stillRenders = card.getRenderCount();
    const auto sameBlend = composed.isValid() && composed.getBounds() == still.getBounds()
                           && composedStillRenders == stillRenders && composedGradient == gradient;
    if (sameBlend && composedArea.contains (needed))
        return composed;

    if (! composed.isValid() || composed.getBounds() != still.getBounds())
        composed = juce::Image (juce::Image::ARGB, still.getWidth(), still.getHeight(), false, juce::SoftwareImageType());
    // Only around the fill: the blend changes with the level, and the wave moves a few pixels up and
    // down from frame to frame.
    const auto margin = juce::roundToInt (8.0f * std::sqrt (std::abs (toDevice.getDeterminant())));
    composedArea =
        (sameBlend ? composedArea.getUnion (needed) : needed.expanded (0, margin)).getIntersection (still.getBounds());
    copyPixels (juce::Image::BitmapData (still, juce::Image::BitmapData::readOnly),
                juce::Image::BitmapData (composed, juce::Image::BitmapData::readWrite), composedArea);
    VisualizerCanvas canvas (composed, toDevice);
    canvas.setGradientFill (gradient);
    canvas.fillDeviceArea (composedArea);
    if (! sameBlend)
        ++composedBlends;
    composedStillRenders = stillRenders;
    composedGradient = gradient;
    return composed;
}

void ReverbVisualizerComponent::paintHalo (VisualizerCanvas& canvas, juce::Point<float> core, float radius,
                                           juce::Colour ringColour) const
{
    const auto epic = state.epicSmoothed;
    const auto ring = [&] (float r, float thickness) {
        canvas.drawEllipse ({ core.x - r, core.y - r, 2.0f * r, 2.0f * r }, thickness);
    };

    canvas.setColour (Colours::at (ringColour, 0.12f * epic));
    ring (1.35f * radius, 1.2f);
    canvas.setColour (Colours::at (Colours::hotPink, 0.08f * epic));
    ring (1.35f * 1.2f * radius, 0.8f);
}

void ReverbVisualizerComponent::useCopyColour (VisualizerCanvas& canvas, const Copy& copy, float alpha)
{
    if (copy.pairedColour.has_value())
        canvas.setColours (Colours::at (copy.colour, alpha), Colours::at (*copy.pairedColour, alpha));
    else
        canvas.setColour (Colours::at (copy.colour, alpha));
}

void ReverbVisualizerComponent::useSharedColour (VisualizerCanvas& canvas, const Copy& copy, juce::Colour colour)
{
    if (copy.pairedColour.has_value())
        canvas.setColours (colour, colour);
    else
        canvas.setColour (colour);
}

void ReverbVisualizerComponent::paintFigure (VisualizerCanvas& canvas, const Copy& copy) const
{
    useCopyColour (canvas, copy, (0.4f + 0.3f * state.levelSmoothed) * copy.alpha);
    switch (state.modeIndex)
    {
        case 0:
            paintCube (canvas, copy);
            break;
        case 1:
            paintRings (canvas, copy);
            break;
        default:
            paintIcosahedron (canvas, copy);
            break;
    }
}

void ReverbVisualizerComponent::paintCube (VisualizerCanvas& canvas, const Copy& copy) const
{
    const auto level = state.levelSmoothed, epic = state.epicSmoothed, diffusion = state.diffusionSmoothed;
    const auto pulse = state.pulsePhase;
    const VisualizerProjection projection (copy.angle, copy.offset, copy.core, copy.radius);
    const auto baseAlpha = (0.4f + 0.3f * level) * copy.alpha;
    const auto vertices = Figures::cubeVertices (diffusion);
    const auto corners = projected (projection, vertices);
    const auto newest = copy.trail == 0;

    if (epic > 0.1f && newest)
    {
        useSharedColour (canvas, copy, Colours::at (Colours::hotPink, 0.25f * epic));
        drawEdges (canvas, projected (projection, Figures::scaled (vertices, 0.5f)), Figures::cubeEdges, 0.8f);
        useCopyColour (canvas, copy, baseAlpha);
    }

    drawEdges (canvas, corners, Figures::cubeEdges, 1.2f + 2.0f * level);

    if (diffusion > 0.1f && newest)
    {
        useCopyColour (canvas, copy, 0.45f * diffusion);
        const auto sparks = Figures::cubeSparkCount (diffusion);
        Sparks batch;
        for (int i = 0; i < (int)corners.size(); ++i)
            for (int n = 0; n < sparks; ++n)
                batch.add (Figures::cubeSpark (corners[(size_t)i], n, i, pulse, diffusion));
        canvas.fillDots (batch.centres.data(), batch.count, 2.0f);
        useCopyColour (canvas, copy, baseAlpha);
    }

    useCopyColour (canvas, copy, 0.8f * copy.alpha);
    drawDots (canvas, corners, 3.0f + 4.0f * diffusion + 3.0f * level);
}

void ReverbVisualizerComponent::paintRings (VisualizerCanvas& canvas, const Copy& copy) const
{
    const auto level = state.levelSmoothed, epic = state.epicSmoothed, diffusion = state.diffusionSmoothed;
    const auto pulse = state.pulsePhase;
    const VisualizerProjection projection (copy.angle, copy.offset, copy.core, copy.radius);
    const auto baseAlpha = (0.4f + 0.3f * level) * copy.alpha;
    const auto thickness = 1.2f + 2.0f * level;
    const auto newest = copy.trail == 0;

    for (int plane = 0; plane < 3; ++plane)
        strokeRing (canvas, projection, plane, 1.0f, thickness);
    if (Figures::ringsShowDiagonals (diffusion, state.decaySmoothed))
        for (int plane = 3; plane < 5; ++plane)
            strokeRing (canvas, projection, plane, 0.85f, thickness - 0.4f);

    if (epic > 0.05f && newest)
    {
        useSharedColour (canvas, copy, Colours::at (Colours::hotPink, 0.4f * epic));
        strokeRing (canvas, projection, 0, 0.35f, thickness);
        strokeRing (canvas, projection, 1, 0.35f, thickness);
        useCopyColour (canvas, copy, baseAlpha);
    }

    if (diffusion > 0.1f && newest)
    {
        useCopyColour (canvas, copy, 0.35f * diffusion);
        const auto sparks = Figures::ringSparkCount (diffusion);
        Sparks batch;
        for (int n = 0; n < sparks; ++n)
            batch.add (Figures::ringSpark (projection, n, sparks, pulse, diffusion));
        canvas.fillDots (batch.centres.data(), batch.count, 2.0f);
        useCopyColour (canvas, copy, baseAlpha);
    }

    useCopyColour (canvas, copy, 0.9f * copy.alpha);
    drawDots (canvas, projected (projection, Figures::ringPoles), 7.0f);
}

void ReverbVisualizerComponent::paintIcosahedron (VisualizerCanvas& canvas, const Copy& copy) const
{
    const auto level = state.levelSmoothed, epic = state.epicSmoothed, diffusion = state.diffusionSmoothed;
    const auto pulse = state.pulsePhase;
    const VisualizerProjection projection (copy.angle, copy.offset, copy.core, copy.radius);
    const auto lineAlpha = (0.4f + 0.35f * level) * copy.alpha;
    const auto vertices = Figures::icosahedronVertices (pulse, level, diffusion);
    const auto edges = Figures::icosahedronEdges (vertices);
    const auto points = projected (projection, vertices);
    const auto newest = copy.trail == 0;

    if (epic > 0.05f && newest)
    {
        // The inner figure turns the other way, slower, with the outer figure's edges.
        const VisualizerProjection inner (-0.8f * copy.angle, copy.offset, copy.core, copy.radius);
        useSharedColour (canvas, copy, Colours::at (Colours::hotPink, 0.2f * epic));
        drawEdges (canvas, projected (inner, Figures::scaled (vertices, 0.65f)), edges, 0.8f);
        useCopyColour (canvas, copy, lineAlpha);
    }

    drawEdges (canvas, points, edges, 1.0f + 1.8f * level);

    if (diffusion > 0.1f && newest)
    {
        useCopyColour (canvas, copy, 0.45f * diffusion);
        const auto sparks = Figures::icosahedronSparkCount (diffusion);
        Sparks batch;
        for (int i = 0; i < (int)points.size(); ++i)
            for (int n = 0; n < sparks; ++n)
                batch.add (Figures::icosahedronSpark (points[(size_t)i], n, i, pulse, diffusion));
        canvas.fillDots (batch.centres.data(), batch.count, 2.0f);
        useCopyColour (canvas, copy, lineAlpha);
    }

    useCopyColour (canvas, copy, (0.75f + 0.2f * level) * copy.alpha);
    drawDots (canvas, points, 3.0f + 3.5f * level);
}

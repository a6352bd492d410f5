/*
 * Draws the animated reverb picture in two separate steps. A timer reads the processor's values,
 * advances the smoothed state and asks for a repaint; painting then works from that state and only
 * reads the two cut frequencies afresh. Each frame is built from back to front: the cached card,
 * the shafts, the wave, the halo, the trailed figures and the border. The figure methods share
 * scratch paths that every helper clears before use, so nothing may be kept in them from one
 * drawing call to the next.
 */
#include "ReverbVisualizerComponent.h"

#include "Core/ParameterIds.h"
#include "CustomLookAndFeel.h"
#include "VisualizerColours.h"
#include "VisualizerFigures.h"
#include "VisualizerProjection.h"

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
using Colours = VisualizerColours;
namespace Figures = VisualizerFigures;

// A null pointer gives the fallback. Relaxed order is enough because each value is used on its own
// and no other data is read on the strength of it.
float read (const std::atomic<float>* value, float fallback) noexcept
{
    return value != nullptr ? value->load (relaxed) : fallback;
}

// An unknown identifier stops a debug build here; a release build carries the null pointer on, and
// read() answers it with the fallback.
const std::atomic<float>* rawValue (juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    const auto* value = parameters.getRawParameterValue (id);
    jassert (value != nullptr);
    return value;
}

// The framework's renderer sizes every shape's edge table to the whole clip region, however
// small the shape: with the whole visualiser to repaint, each line or dot would cost the full
// height of the picture (allocated, cleared and scanned). Clipped to its own box first, a shape
// costs only its own rows, and its pixels are the same.
void fillClipped (juce::Graphics& g, const juce::Path& shape)
{
    if (shape.isEmpty())
        return;
    // Restores the full clip region on leaving, otherwise the next shape could only appear inside
    // this one's box.
    const juce::Graphics::ScopedSaveState saved (g);
    // The extra pixel on each side leaves room for the antialiased edge. A false result means that
    // no part of the box lies in the clip region, so the fill is skipped.
    if (g.reduceClipRegion (shape.getBounds().getSmallestIntegerContainer().expanded (1)))
        g.fillPath (shape);
}

void addDot (juce::Path& dots, juce::Point<float> centre, float size)
{
    // addEllipse wants the top left corner, not the centre: a dot of size 4 at (10, 10) starts at
    // (8, 8).
    dots.addEllipse (centre.x - size * 0.5f, centre.y - size * 0.5f, size, size);
}

// Lines one by one, as separate strokes blend where they cross.
template <std::size_t count, typename Edges>
void drawEdges (juce::Graphics& g, juce::Path& scratch, const std::array<juce::Point<float>, count>& points,
                const Edges& edges, float thickness)
{
    for (const auto& edge : edges)
    {
        scratch.clear();
        // The ends of an edge are unchecked indices into the points, so both must lie below count.
        scratch.addLineSegment ({ points[edge.a], points[edge.b] }, thickness);
        fillClipped (g, scratch);
    }
}

// Dots of one colour and size in one path, filled once: where two overlap they are covered once
// instead of blended twice, which the eye cannot tell at this size.
template <std::size_t count>
void drawDots (juce::Graphics& g, juce::Path& dots, const std::array<juce::Point<float>, count>& centres, float size)
{
    dots.clear();
    for (const auto& centre : centres)
        addDot (dots, centre, size);
    fillClipped (g, dots);
}

// Keeps the order of the points, so edges that index the 3D vertices fit the projected ones as
// well.
template <std::size_t count>
std::array<juce::Point<float>, count> projected (const VisualizerProjection& projection,
                                                 const std::array<VisualizerProjection::Point3, count>& points)
{
    std::array<juce::Point<float>, count> result;
    for (size_t i = 0; i < count; ++i)
        result[i] = projection.project (points[i]);
    return result;
}

// Joins the projected ring points into a centre line, then turns that line into an outline, so
// that a ring can go through fillClipped like the other shapes. The ring and outline paths must be
// two different objects: clearing the outline would otherwise empty the centre line before it is
// stroked.
void strokeRing (juce::Graphics& g, juce::Path& ring, juce::Path& outline, const VisualizerProjection& projection, int plane,
                 float scale, float thickness)
{
    ring.clear();
    ring.startNewSubPath (projection.project (Figures::ringPoint (plane, scale, 0)));
    for (int m = 1; m < Figures::ringPointCount; ++m)
        ring.lineTo (projection.project (Figures::ringPoint (plane, scale, m)));
    outline.clear();
    juce::PathStrokeType (thickness).createStrokedPath (outline, ring);
    fillClipped (g, outline);
}
} // namespace

// Looks the values up once, so that ticks and paints read atomics directly instead of searching by
// identifier in every frame.
ReverbVisualizerComponent::RawValues::RawValues (juce::AudioProcessorValueTreeState& parameters)
    : diffusion (rawValue (parameters, ParameterIds::diffusion))
    , stereoWidth (rawValue (parameters, ParameterIds::stereoWidth))
    , modRateHz (rawValue (parameters, ParameterIds::modRateHz))
    , lowCutHz (rawValue (parameters, ParameterIds::lowCutHz))
    , highCutHz (rawValue (parameters, ParameterIds::highCutHz))
{
}

// The raw pointers lead into the processor's parameters, so the processor has to outlive this
// component.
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

    // The picture under the labels changes every frame, their text rarely: each keeps its
    // rendered text and is composited, not laid out and drawn again, in every frame.
    statusTitleLabel.setBufferedToImage (true);
    statusLabel.setBufferedToImage (true);

    // 33 ms gives about 30 ticks a second.
    startTimer (33);
}

// Ends the ticks before the members they use are destroyed.
ReverbVisualizerComponent::~ReverbVisualizerComponent() { stopTimer(); }

void ReverbVisualizerComponent::setBackdrop (Backdrop newBackdrop)
{
    backdrop = std::move (newBackdrop);
    const auto opaque = backdrop.paint != nullptr;
    card.setKind (opaque ? LayerCache::Kind::opaque : LayerCache::Kind::transparent);
    // JUCE does not draw what lies behind an opaque component, so a backdrop's paint function has
    // to cover the whole bounds. Without a backdrop the parent must show through wherever the card
    // leaves pixels clear, hence the transparent kind.
    setOpaque (opaque);
    repaint();
}

void ReverbVisualizerComponent::timerCallback()
{
    const auto& snapshot = processor.snapshot;
    VisualizerState::Inputs in;
    in.sizePercent = snapshot.size.load (relaxed);
    in.decaySec = snapshot.decaySec.load (relaxed);
    // Passing the field's own initial value as the fallback leaves the default of Inputs in place
    // when the parameter is missing.
    in.diffusionPercent = read (raw.diffusion, in.diffusionPercent);
    in.epicPercent = snapshot.epicEngine.load (relaxed);
    in.wetLevel = processor.wetLevel.load (relaxed);
    in.widthPercent = read (raw.stereoWidth, in.widthPercent);
    in.mode = snapshot.mode.load (relaxed);
    in.modRateHz = read (raw.modRateHz, in.modRateHz);
    // The state advances here and not in paint(), so extra repaints, such as those after a resize,
    // do not speed the animation up.
    state.tick (in);

    // Uses the value just read, not the smoothed one, so the label switches at once while the
    // picture follows gradually.
    const auto status = VisualizerState::statusFor (in.epicPercent);
    statusLabel.setText (status.text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, status.colour);

    // The state keeps moving while the window is minimised or hidden, but nothing is drawn.
    if (isShowing())
        repaint();
}

void ReverbVisualizerComponent::resized()
{
    // Only the labels need placing here; paint() works out the rest of the layout from the current
    // size each time.
    const auto labels = VisualizerLayout::labelsFor (getWidth(), getHeight());
    statusTitleLabel.setBounds (labels.caption);
    statusLabel.setBounds (labels.status);
}

void ReverbVisualizerComponent::paint (juce::Graphics& g)
{
    const auto layout = VisualizerLayout::forSize ((float)getWidth(), (float)getHeight());
    const auto level = state.levelSmoothed, epic = state.epicSmoothed;
    const auto colours = Colours::forEpic (epic);

    const auto hasBackdrop = backdrop.paint != nullptr;
    // A backdrop without a version function counts as version 0 throughout, so the version cannot
    // tell the cache that its look has changed.
    const auto version = hasBackdrop && backdrop.version != nullptr ? backdrop.version() : 0u;
    // What is drawn in here may be kept between frames, so it must not depend on the animated
    // state; level, epic and the phases belong after this call.
    card.draw (g, getWidth(), getHeight(), version, [&] (juce::Graphics& layer) {
        if (hasBackdrop)
        {
            // Keeps any clip, transform or colour the backdrop sets from leaking into the panel
            // drawn over it.
            const juce::Graphics::ScopedSaveState saved (layer);
            backdrop.paint (layer);
        }
        drawPanelBackground (layer, getLocalBounds().toFloat(), false);
        layer.setColour (Colours::at (Colours::shadow, 0.4f));
        layer.fillRoundedRectangle (layout.inner, 8.0f);
    });

    // At this threshold the strongest shaft colour has an alpha of 0.14 * 0.01 = 0.0014, less than
    // one step of an 8-bit channel (about 0.0039), so the shafts come in without a visible jump.
    if (epic > 0.01f)
        paintShafts (g, layout);

    paintWave (g, layout, colours.wave);

    // Worked out once per frame, so the halo and all copies of the figure share the same size.
    const auto radius = VisualizerLayout::coreRadius (state.sizeSmoothed, level, state.pulsePhase);
    if (epic > 0.05f)
        paintHalo (g, layout.core, radius, colours.rightFigure);

    const auto trails = state.trailCount();
    const auto offset = state.widthOffset();
    for (int j = trails - 1; j >= 0; --j) // the newest copy last, on top
    {
        // Each older copy lags another 0.08 behind the spin: with four trails the copies are drawn
        // at lags of 0.24, 0.16, 0.08 and 0.
        const auto angle = state.spinPhase - 0.08f * (float)j;
        const auto alpha = VisualizerState::trailAlpha (j, trails);
        // Every copy is a pair, moved by the same offset to either side. The right figure is drawn
        // second and so lies on top where the two overlap.
        paintFigure (g, { angle, -offset, layout.core, radius, colours.leftFigure, j, alpha });
        paintFigure (g, { angle, offset, layout.core, radius, colours.rightFigure, j, alpha });
    }

    // Comes last, so the figures cannot cover the border. Its alpha rises from 0.05 at level 0 to
    // 0.15 at level 1.
    g.setColour (Colours::at (colours.border, 0.05f + 0.1f * level));
    g.drawRoundedRectangle (layout.inner, 8.0f, 1.5f);
}

void ReverbVisualizerComponent::paintShafts (juce::Graphics& g, const VisualizerLayout& layout) const
{
    const auto epic = state.epicSmoothed;
    const auto top = layout.inner.getY(), height = layout.inner.getHeight();
    if (layout.inner.isEmpty()) // a gradient of radius 0 has nothing to spread over
        return;

    for (int i = 0; i < 3; ++i)
    {
        const auto shaft = layout.shaft (i, state.spinPhase);
        const auto colour = Colours::shaft (shaft.sway, epic);
        // A radial gradient around the middle of the shaft's top edge, whose radius is the height
        // of the inner area. Going down, the light starts faint, is strongest between 35 and 65
        // percent of the way and has faded out at the bottom.
        juce::ColourGradient gradient (Colours::at (colour, 0.05f * epic), shaft.centreX, top, Colours::transparentBlack,
                                       shaft.centreX, top + height, true);
        gradient.addColour (0.35, Colours::at (colour, 0.14f * epic));
        gradient.addColour (0.65, Colours::at (colour, 0.14f * epic));
        g.setGradientFill (gradient);
        // The narrow rectangle cuts a column out of the round gradient, which is what makes it
        // look like a shaft.
        g.fillRect (juce::Rectangle<float> (shaft.centreX - shaft.width * 0.5f, top, shaft.width, height));
    }
}

void ReverbVisualizerComponent::paintWave (juce::Graphics& g, const VisualizerLayout& layout, juce::Colour waveColour) const
{
    const auto level = state.levelSmoothed;
    const auto points = layout.wave (state.decaySmoothed, read (raw.lowCutHz, 120.0f), read (raw.highCutHz, 14000.0f), level,
                                     state.pulsePhase);

    juce::Path wave;
    // A path stores three numbers for each point added here: a marker, x and y.
    wave.preallocateSpace (3 * VisualizerLayout::wavePointCount);
    wave.startNewSubPath (points.front());
    for (size_t n = 1; n < points.size(); ++n)
        wave.lineTo (points[n]);

    const auto& area = layout.waveArea;
    // With no width there is nothing to fill, and the gradient's two ends would coincide; with
    // no height the fill still spans the swing of the wave about its rest line.
    if (area.getWidth() > 0.0f)
    {
        // Works on a copy, as the line itself has to stay open for the stroke below. The corners
        // continue from the end of the wave, right before left; for a wave running left to right,
        // the other order would make the outline cross itself.
        auto fill = wave;
        fill.lineTo (area.getBottomRight());
        fill.lineTo (area.getBottomLeft());
        fill.closeSubPath();

        // A linear gradient from the left end of the rest line to the bottom right corner. At
        // level 1 it starts with an alpha of 0.2 and is down to 0.02 by 45 percent of the way, so
        // the right side is nearly clear.
        juce::ColourGradient gradient (Colours::at (waveColour, 0.08f + 0.12f * level), area.getX(), layout.waveMiddle,
                                       Colours::transparentBlack, area.getRight(), area.getBottom(), false);
        gradient.addColour (0.45, Colours::at (waveColour, 0.02f));
        g.setGradientFill (gradient);
        g.fillPath (fill);
    }

    // Stroked after the fill, so the line is not tinted by it; the alpha goes from 0.35 at level 0
    // to 0.7 at level 1.
    g.setColour (Colours::at (waveColour, 0.35f + 0.35f * level));
    g.strokePath (wave, juce::PathStrokeType (1.8f));
}

void ReverbVisualizerComponent::paintHalo (juce::Graphics& g, juce::Point<float> core, float radius,
                                           juce::Colour ringColour) const
{
    const auto epic = state.epicSmoothed;
    // Takes a radius about the core and converts it to the corner and size that drawEllipse
    // expects.
    const auto ring = [&] (float r, float thickness) {
        g.drawEllipse (core.x - r, core.y - r, 2.0f * r, 2.0f * r, thickness);
    };

    g.setColour (Colours::at (ringColour, 0.12f * epic));
    ring (1.35f * radius, 1.2f);
    g.setColour (Colours::at (Colours::hotPink, 0.08f * epic));
    // The outer ring lies at 1.62 times the figure's radius: a radius of 100 gives rings at 135
    // and 162.
    ring (1.35f * 1.2f * radius, 0.8f);
}

void ReverbVisualizerComponent::paintFigure (juce::Graphics& g, const Copy& copy) const
{
    // The cube and the rings draw their first lines in this colour without setting it themselves.
    // At level 0.5 and a copy alpha of 1 it has an alpha of 0.55.
    g.setColour (Colours::at (copy.colour, (0.4f + 0.3f * state.levelSmoothed) * copy.alpha));
    switch (state.modeIndex)
    {
        case 0:
            paintCube (g, copy);
            break;
        case 1:
            paintRings (g, copy);
            break;
        // Any index other than 0 and 1 ends up here, so an unexpected mode still draws a figure.
        default:
            paintIcosahedron (g, copy);
            break;
    }
}

void ReverbVisualizerComponent::paintCube (juce::Graphics& g, const Copy& copy) const
{
    const auto level = state.levelSmoothed, epic = state.epicSmoothed, diffusion = state.diffusionSmoothed;
    const auto pulse = state.pulsePhase;
    const VisualizerProjection projection (copy.angle, copy.offset, copy.core, copy.radius);
    const auto baseColour = Colours::at (copy.colour, (0.4f + 0.3f * level) * copy.alpha);
    const auto vertices = Figures::cubeVertices (diffusion);
    const auto corners = projected (projection, vertices);
    // Trail 0 is the copy at the current angle. Only it gets the inner cube and the sparks, so
    // these accents are not repeated along the trail.
    const auto newest = copy.trail == 0;

    if (epic > 0.1f && newest)
    {
        g.setColour (Colours::at (Colours::hotPink, 0.25f * epic));
        // The half-size cube goes in before the outer edges, which therefore cover it where they
        // cross.
        drawEdges (g, batch, projected (projection, Figures::scaled (vertices, 0.5f)), Figures::cubeEdges, 0.8f);
        // The outer edges take whatever colour is current, so the pink has to be undone here.
        g.setColour (baseColour);
    }

    drawEdges (g, batch, corners, Figures::cubeEdges, 1.2f + 2.0f * level);

    if (diffusion > 0.1f && newest)
    {
        g.setColour (Colours::at (copy.colour, 0.45f * diffusion));
        const auto sparks = Figures::cubeSparkCount (diffusion);
        batch.clear();
        // The sparks are placed around corners already projected, so they are offsets on screen.
        // All of them go into one path, which is filled once.
        for (int i = 0; i < (int)corners.size(); ++i)
            for (int n = 0; n < sparks; ++n)
                addDot (batch, Figures::cubeSpark (corners[(size_t)i], n, i, pulse, diffusion), 2.0f);
        fillClipped (g, batch);
        g.setColour (baseColour);
    }

    g.setColour (Colours::at (copy.colour, 0.8f * copy.alpha));
    // Drawn after the edges to cover their joints. The size grows from 3 to 10 when both diffusion
    // and level reach 1.
    drawDots (g, batch, corners, 3.0f + 4.0f * diffusion + 3.0f * level);
}

void ReverbVisualizerComponent::paintRings (juce::Graphics& g, const Copy& copy) const
{
    const auto level = state.levelSmoothed, epic = state.epicSmoothed, diffusion = state.diffusionSmoothed;
    const auto pulse = state.pulsePhase;
    const VisualizerProjection projection (copy.angle, copy.offset, copy.core, copy.radius);
    const auto baseColour = Colours::at (copy.colour, (0.4f + 0.3f * level) * copy.alpha);
    const auto thickness = 1.2f + 2.0f * level;
    const auto newest = copy.trail == 0;

    for (int plane = 0; plane < 3; ++plane)
        strokeRing (g, batch, outline, projection, plane, 1.0f, thickness);
    // Planes 0 to 2 are drawn in every case, planes 3 and 4 only under this condition. They are
    // smaller, and 0.4 thinner: 0.8 against 1.2 at level 0.
    if (Figures::ringsShowDiagonals (diffusion, state.decaySmoothed))
        for (int plane = 3; plane < 5; ++plane)
            strokeRing (g, batch, outline, projection, plane, 0.85f, thickness - 0.4f);

    if (epic > 0.05f && newest)
    {
        g.setColour (Colours::at (Colours::hotPink, 0.4f * epic));
        strokeRing (g, batch, outline, projection, 0, 0.35f, thickness);
        strokeRing (g, batch, outline, projection, 1, 0.35f, thickness);
        // Undoes the pink of the two small inner rings.
        g.setColour (baseColour);
    }

    if (diffusion > 0.1f && newest)
    {
        g.setColour (Colours::at (copy.colour, 0.35f * diffusion));
        const auto sparks = Figures::ringSparkCount (diffusion);
        batch.clear();
        // These sparks take the projection itself, unlike the cube's, which start from projected
        // corners. The total is passed along with the index.
        for (int n = 0; n < sparks; ++n)
            addDot (batch, Figures::ringSpark (projection, n, sparks, pulse, diffusion), 2.0f);
        fillClipped (g, batch);
        g.setColour (baseColour);
    }

    g.setColour (Colours::at (copy.colour, 0.9f * copy.alpha));
    drawDots (g, batch, projected (projection, Figures::ringPoles), 7.0f);
}

void ReverbVisualizerComponent::paintIcosahedron (juce::Graphics& g, const Copy& copy) const
{
    const auto level = state.levelSmoothed, epic = state.epicSmoothed, diffusion = state.diffusionSmoothed;
    const auto pulse = state.pulsePhase;
    const VisualizerProjection projection (copy.angle, copy.offset, copy.core, copy.radius);
    const auto lineColour = Colours::at (copy.colour, (0.4f + 0.35f * level) * copy.alpha);
    // The vertices depend on pulse, level and diffusion, so they are rebuilt for each copy and
    // frame.
    const auto vertices = Figures::icosahedronVertices (pulse, level, diffusion);
    // The edges hold indices into exactly these vertices; projecting and scaling keep the order,
    // so one edge list serves both the outer and the inner figure.
    const auto edges = Figures::icosahedronEdges (vertices);
    const auto points = projected (projection, vertices);
    const auto newest = copy.trail == 0;

    if (epic > 0.05f && newest)
    {
        // The inner figure turns the other way, slower, with the outer figure's edges.
        const VisualizerProjection inner (-0.8f * copy.angle, copy.offset, copy.core, copy.radius);
        g.setColour (Colours::at (Colours::hotPink, 0.2f * epic));
        // Drawn first to lie beneath the outer edges. At an angle of 1.0 this figure stands at
        // -0.8.
        drawEdges (g, batch, projected (inner, Figures::scaled (vertices, 0.65f)), edges, 0.8f);
        g.setColour (lineColour);
    }

    drawEdges (g, batch, points, edges, 1.0f + 1.8f * level);

    if (diffusion > 0.1f && newest)
    {
        g.setColour (Colours::at (copy.colour, 0.45f * diffusion));
        const auto sparks = Figures::icosahedronSparkCount (diffusion);
        batch.clear();
        for (int i = 0; i < (int)points.size(); ++i)
            for (int n = 0; n < sparks; ++n)
                addDot (batch, Figures::icosahedronSpark (points[(size_t)i], n, i, pulse, diffusion), 2.0f);
        // Filled before the vertex dots, which therefore stay visible on top of the sparks.
        fillClipped (g, batch);
        g.setColour (lineColour);
    }

    g.setColour (Colours::at (copy.colour, (0.75f + 0.2f * level) * copy.alpha));
    // Unlike the cube's, these dots grow with the level alone, from 3 to 6.5 at level 1; diffusion
    // acts through the vertices and the sparks.
    drawDots (g, batch, points, 3.0f + 3.5f * level);
}

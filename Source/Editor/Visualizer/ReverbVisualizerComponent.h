#pragma once

#include "Core/NimbaraAudioProcessor.h"
#include "Editor/Drawing/FrameClock.h"
#include "Editor/Drawing/LayerCache.h"
#include "Editor/Visualizer/TileMap.h"
#include "Editor/Visualizer/VisualizerCanvas.h"
#include "Editor/Visualizer/VisualizerColours.h"
#include "Editor/Visualizer/VisualizerLayout.h"
#include "Editor/Visualizer/VisualizerState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The animated picture of the current settings and the wet level: light shafts for the Epic
// Engine, a decay wave, a turning wire-frame figure per reverb mode with trailing copies, and the
// Epic Engine's status line. Each tick of its frame clock advances the state and draws the
// frame; paint copies it.
class ReverbVisualizerComponent : public juce::Component
{
public:
    explicit ReverbVisualizerComponent (NimbaraAudioProcessor&);
    ~ReverbVisualizerComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // One frame: reads the processor, advances the state, sets the status line, repaints. Public
    // so tools without a message loop can advance frames.
    void tick();
    const FrameClock& getClock() const noexcept { return clock; }

    const VisualizerState& getState() const noexcept { return state; }

    // What lies behind the component (its owner's background), drawn in its own coordinates.
    // With one, the card's rounded corners are drawn over it into the cached layer and the
    // component is opaque: the window then copies the frame instead of blending it over a
    // background drawn first. Without one (on its own), the corners stay transparent.
    struct Backdrop
    {
        std::function<void (juce::Graphics&)> paint;
        std::function<juce::uint32()> version; // changes whenever what `paint` draws does
    };
    void setBackdrop (Backdrop);

private:
    // The parameter tree's current values for the settings the picture follows at once, even
    // while the host processes no blocks.
    struct RawValues
    {
        explicit RawValues (juce::AudioProcessorValueTreeState&);
        const std::atomic<float>*const diffusion, *const stereoWidth, *const modRateHz, *const lowCutHz, *const highCutHz;
    };

    // The parts of the card that do not move (what lies behind it, the card, the shadow) and the
    // moving picture over them.
    void paintStillLayer (juce::Graphics&) const;
    // The wave's paths (waveScratch, waveFillScratch) and its fill for a frame, made before the
    // frame is drawn. Where the fill lies straight on the still layer (nothing drawn before it),
    // it comes from the still layer with its gradient blended over it (stillWithWaveGradient),
    // and the part of it below the wave's reach is kept in the frames, as the still layer is.
    struct WaveFill
    {
        bool filled = false; // the wave area has a width
        juce::ColourGradient gradient;
        const juce::Image* composed = nullptr;
        juce::Rectangle<int> kept;             // device pixels
        VisualizerCanvas::Columns underShafts; // device columns where the fill lies over the shafts
    };
    // With `shafts`, the shafts lie between the still layer and the fill.
    WaveFill prepareWave (const VisualizerLayout&, juce::Colour waveColour, const juce::Image& still, bool shafts,
                          const juce::AffineTransform& toDevice) const;
    void paintPicture (VisualizerCanvas&, const VisualizerLayout&, const VisualizerColours&, const WaveFill&) const;
    // Copies `area` of an ARGB picture into another of the same size.
    static void copyPixels (const juce::Image::BitmapData& source, const juce::Image::BitmapData& target,
                            juce::Rectangle<int> area);

    void paintShafts (VisualizerCanvas&, const VisualizerLayout&) const;
    void paintWave (VisualizerCanvas&, juce::Colour waveColour, const WaveFill&) const;
    // The still layer with `gradient` blended over it, at least within `needed` (device pixels;
    // see stillWithWaveGradient).
    const juce::Image& stillWithGradient (const juce::Image& still, const juce::ColourGradient&,
                                          const juce::AffineTransform& toDevice, juce::Rectangle<int> needed) const;
    void paintHalo (VisualizerCanvas&, juce::Point<float> core, float radius, juce::Colour ringColour) const;
    // One copy of the current mode's figure: trail `trail` (0 = newest) at trail angle `angle`.
    struct Copy
    {
        float angle, offset;
        juce::Point<float> core;
        float radius;
        juce::Colour colour;
        int trail;
        float alpha;
        std::optional<juce::Colour> pairedColour; // the right copy's, where it coincides with this one
    };
    // The copy's colour at an alpha, and its paired copy's at the same alpha.
    static void useCopyColour (VisualizerCanvas&, const Copy&, float alpha);
    // A colour both copies take.
    static void useSharedColour (VisualizerCanvas&, const Copy&, juce::Colour);
    void paintFigure (VisualizerCanvas&, const Copy&) const;
    void paintCube (VisualizerCanvas&, const Copy&) const;
    void paintRings (VisualizerCanvas&, const Copy&) const;
    void paintIcosahedron (VisualizerCanvas&, const Copy&) const;

    using DeviceMapping = LayerCache::DeviceMapping;

    // What a frame shows: the animation frame, the size and pixel grid, what lies behind, and the
    // two settings the picture reads itself.
    struct FrameKey
    {
        juce::uint32 tick = 0;
        int width = 0, height = 0;
        DeviceMapping mapping;
        juce::uint32 backdropVersion = 0;
        float lowCutHz = 0.0f, highCutHz = 0.0f;

        bool operator== (const FrameKey& o) const noexcept
        {
            return tick == o.tick && width == o.width && height == o.height && mapping == o.mapping
                   && backdropVersion == o.backdropVersion && lowCutHz == o.lowCutHz && highCutHz == o.highCutHz;
        }
    };
    FrameKey keyFor (const DeviceMapping&) const;

    // Draws the current picture into the frame that is not on screen and puts it on screen.
    // Returns where, in the component's coordinates, it differs from the frame it replaces.
    juce::RectangleList<int> renderFrame (const DeviceMapping&);

    NimbaraAudioProcessor& processor;
    const RawValues raw;
    VisualizerState state;
    // What does not move: the backdrop, the card and the shadow inside it (opaque with a backdrop).
    LayerCache card { LayerCache::Kind::transparent };
    Backdrop backdrop;
    juce::uint32 ticks = 0; // animation frames so far
    // The picture in device pixels. A frame is drawn once per tick into one of two ARGB images,
    // alternately, and compared with the other (the last frame): only where they differ does
    // the window repaint. The window paints from the last frame drawn: each frame is whole (its
    // base and its picture), and whatever of it differs from what the window shows lies in the
    // areas the ticks since its last paint asked for.
    juce::Image drawnFrames[2];
    int nextDrawn = 0;
    const juce::Image& latestFrame() const noexcept { return drawnFrames[1 - nextDrawn]; }
    // What a drawn frame holds before its picture: the still layer, and within `kept` the wave's
    // fill (stillWithWaveGradient as blended for the `composedBlends`th time). A frame holds its
    // base outside the tiles its picture was drawn into (drawnTiles), so only those are restored
    // for the next picture, and only tiles drawn into in either of two frames with one base can
    // differ between them.
    struct Base
    {
        int stillRenders = 0;
        juce::uint32 composedBlends = 0;
        juce::Rectangle<int> kept;
        bool operator== (const Base& o) const noexcept
        {
            return stillRenders == o.stillRenders && composedBlends == o.composedBlends && kept == o.kept;
        }
    };
    std::optional<Base> drawnBases[2];
    TileMap drawnTiles[2], comparedTiles;
    FrameKey shownKey;
    std::optional<DeviceMapping> lastMapping; // of the last paint: the ticks draw for it
    bool repaintAllNextTick = false;
    // The areas the ticks asked to repaint since the last paint.
    juce::RectangleList<int> askedToRepaint;
    // Scratch paths for the wave, kept so that their storage is reused from frame to frame. Not
    // state: every use starts by clearing them.
    mutable juce::Path waveScratch, waveFillScratch;
    // The border's outline in device pixels, for the inner rectangle, mapping and frame it was made for.
    struct BorderKey
    {
        juce::Rectangle<float> inner;
        juce::AffineTransform toDevice;
        juce::Rectangle<int> frame;
        bool operator== (const BorderKey& o) const noexcept
        {
            return inner == o.inner && toDevice == o.toDevice && frame == o.frame;
        }
    };
    mutable std::optional<juce::EdgeTable> border;
    mutable BorderKey borderShapeKey;
    // Where the figures' lines gather their coverage, kept so that their storage is reused.
    VisualizerCanvas::LineMasks lineMasks;
    // The still layer with the wave fill's gradient blended over it (within composedArea), for
    // frames in which the fill lies straight on that layer: the fill then copies the pixels it
    // covers fully instead of blending them. Made again when the layer or the gradient changes,
    // or the fill reaches past the area.
    mutable juce::Image stillWithWaveGradient;
    mutable juce::Rectangle<int> composedArea;
    mutable int composedStillRenders = -1;
    mutable juce::ColourGradient composedGradient;
    mutable juce::uint32 composedBlends = 0; // counts the blends into stillWithWaveGradient
    mutable juce::ColourGradient lastWaveGradient;
    // The kept part's top edge (component coordinates) for the blend composedKeptBlends, kept
    // while the wave stays above it so that the base stays the same.
    mutable std::optional<float> composedKeptLowest;
    mutable juce::uint32 composedKeptBlends = 0;
    juce::Label statusTitleLabel { {}, "ENGINE STATUS" };
    juce::Label statusLabel { {}, "BYPASSED (PURE REVERB)" };
    FrameClock clock { *this, [this] { tick(); } }; // last: stops before what the ticks touch

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbVisualizerComponent)
};

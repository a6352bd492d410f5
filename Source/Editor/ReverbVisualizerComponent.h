#pragma once

#include "Core/NimbaraAudioProcessor.h"
#include "LayerCache.h"
#include "VisualizerLayout.h"
#include "VisualizerState.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The animated picture of the current settings and the wet level: light shafts for the Epic
// Engine, a decay wave, a turning wire-frame figure per reverb mode with trailing copies, and the
// Epic Engine's status line. The timer advances the state; paint only reads it.
class ReverbVisualizerComponent : public juce::Component, public juce::Timer
{
public:
    explicit ReverbVisualizerComponent (NimbaraAudioProcessor&);
    ~ReverbVisualizerComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // One frame: reads the processor, advances the state, sets the status line, repaints. Public
    // (as juce::Timer declares it) so tools without a message loop can advance frames.
    void timerCallback() override;

    const VisualizerState& getState() const noexcept { return state; }

    // What lies behind the component (its owner's background), drawn in its own coordinates.
    // With one, the card's rounded corners are drawn over it into the cached layer and the
    // component is opaque: a frame then copies one layer instead of blending the card over a
    // background that is drawn first. Without one (on its own), the corners stay transparent.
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

    void paintShafts (juce::Graphics&, const VisualizerLayout&) const;
    void paintWave (juce::Graphics&, const VisualizerLayout&, juce::Colour waveColour) const;
    void paintHalo (juce::Graphics&, juce::Point<float> core, float radius, juce::Colour ringColour) const;
    // One copy of the current mode's figure: trail `trail` (0 = newest) at trail angle `angle`.
    struct Copy
    {
        float angle, offset;
        juce::Point<float> core;
        float radius;
        juce::Colour colour;
        int trail;
        float alpha;
    };
    void paintFigure (juce::Graphics&, const Copy&) const;
    void paintCube (juce::Graphics&, const Copy&) const;
    void paintRings (juce::Graphics&, const Copy&) const;
    void paintIcosahedron (juce::Graphics&, const Copy&) const;

    NimbaraAudioProcessor& processor;
    const RawValues raw;
    VisualizerState state;
    LayerCache card { LayerCache::Kind::transparent }; // the card and the shadow inside it
    Backdrop backdrop;
    // Scratch paths for the lines, dots and ring outlines; kept so that their storage is reused
    // from frame to frame. Not state: every use starts by clearing them.
    mutable juce::Path batch, outline;
    juce::Label statusTitleLabel { {}, "ENGINE STATUS" };
    juce::Label statusLabel { {}, "BYPASSED (PURE REVERB)" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbVisualizerComponent)
};

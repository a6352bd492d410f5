#include "NimbaraAudioProcessorEditor.h"

#include "CaptionTypefaceShare.h"
#include "Core/ParameterIds.h"
#include "EditorLayout.h"

NimbaraAudioProcessorEditor::NimbaraAudioProcessorEditor (NimbaraAudioProcessor& p)
    : AudioProcessorEditor (p)
    , processor (p)
    , spacePanel (p.parameters)
    , visualizer (p)
    , dampPanel (p.parameters)
    , epicPanel (p.parameters, p)
{
    CaptionTypefaceShare::retain();
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (presetBar);
    addAndMakeVisible (spacePanel);
    addAndMakeVisible (visualizer);
    addAndMakeVisible (dampPanel);
    addAndMakeVisible (epicPanel);

    // BYPASS is the processor's own parameter; the bar lists the banks and wires KILL to
    // requestReset once it has the processor.
    presetBar.attachBypass (p.parameters, ParameterIds::bypass);
    presetBar.setProcessor (p);

    setResizable (true, true);
    setResizeLimits (EditorLayout::minWidth, EditorLayout::minHeight, EditorLayout::maxWidth, EditorLayout::maxHeight);
    getConstrainer()->setFixedAspectRatio (EditorLayout::aspectRatio);
    setSize (EditorLayout::designWidth, EditorLayout::designHeight);
}

NimbaraAudioProcessorEditor::~NimbaraAudioProcessorEditor()
{
    setLookAndFeel (nullptr);
    CaptionTypefaceShare::release();
}

void NimbaraAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto wf = (float)w;
    const auto hf = (float)h;

    juce::ColourGradient gradient (CustomLookAndFeel::backgroundColour, 0.0f, 0.0f, juce::Colour (0xff090b10), wf, hf,
                                   false);
    gradient.addColour (0.42, juce::Colour (0xff121820));
    g.setGradientFill (gradient);
    g.fillRect (0, 0, w, h);

    g.setColour (CustomLookAndFeel::accentColour.withAlpha (EditorLayout::blueGlowAlpha));
    g.fillEllipse (EditorLayout::blueGlow);
    g.setColour (CustomLookAndFeel::accentCyanColour.withAlpha (EditorLayout::cyanGlowAlpha));
    g.fillEllipse (EditorLayout::cyanGlow);

    if (const auto alpha = EditorLayout::epicGlowAlpha (processor.snapshot.epicEngine.load (std::memory_order_relaxed));
        alpha > 0)
    {
        g.setColour (CustomLookAndFeel::epicGlowColour.withAlpha (alpha));
        g.fillEllipse (EditorLayout::epicGlowArea (w, h));
    }

    // Only the lines inside the area being repainted: a meter's repaint costs a few columns, not
    // the whole grid.
    const auto clip = g.getClipBounds();
    g.setColour (CustomLookAndFeel::accentCyanColour.withAlpha (EditorLayout::gridAlpha));
    for (const auto x : EditorLayout::gridLines (w))
        if (x >= clip.getX() && x < clip.getRight())
            g.fillRect (x, 0, 1, h);
    for (const auto y : EditorLayout::gridLines (h))
        if (y >= clip.getY() && y < clip.getBottom())
            g.fillRect (0, y, w, 1);
}

void NimbaraAudioProcessorEditor::resized()
{
    const auto transform = EditorLayout::placementFor (getWidth(), getHeight()).transform();
    const std::pair<juce::Component*, juce::Rectangle<int>> children[] = {
        { &presetBar, EditorLayout::presetBar },   { &spacePanel, EditorLayout::spacePanel },
        { &visualizer, EditorLayout::visualizer }, { &dampPanel, EditorLayout::dampPanel },
        { &epicPanel, EditorLayout::epicPanel },
    };

    for (const auto& [child, design] : children)
    {
        child->setTransform ({});
        child->setBounds (design);
        child->setTransform (transform);
    }
}

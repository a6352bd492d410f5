#include "Editor/Window/NimbaraAudioProcessorEditor.h"

#include "Core/ParameterIds.h"
#include "Editor/LookAndFeel/CaptionTypefaceShare.h"
#include "Editor/Window/EditorLayout.h"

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

    // The visualiser repaints 30 times a second: it draws the background behind its rounded
    // corners into its own cached layer, so the background under it is not drawn at all then.
    visualizer.setBackdrop ({ [this] (juce::Graphics& g) { paintBackgroundBehind (visualizer, g); },
                              [this] { return (juce::uint32)currentGlowAlpha(); } });
    // So do the meters: they draw the background and their card behind themselves.
    epicPanel.setBackdrop ([this] (juce::Graphics& g) { paintBackgroundBehind (epicPanel, g); },
                           [this] { return (juce::uint32)currentGlowAlpha(); });

    setResizable (true, true);
    setResizeLimits (EditorLayout::minWidth, EditorLayout::minHeight, EditorLayout::maxWidth, EditorLayout::maxHeight);
    getConstrainer()->setFixedAspectRatio (EditorLayout::aspectRatio);
    setSize (EditorLayout::designWidth, EditorLayout::designHeight);
}

NimbaraAudioProcessorEditor::~NimbaraAudioProcessorEditor()
{
    releaseWindowTop();
    setLookAndFeel (nullptr);
    CaptionTypefaceShare::release();
}

void NimbaraAudioProcessorEditor::parentHierarchyChanged()
{
    // A window paints through the look and feel of its top-level component. Within a host that
    // is the plug-in wrapper's component, which holds the editor and has no look of its own: it
    // takes this editor's, whose renderer copies the visualiser's frame and the cached layers row
    // by row. A window of the framework's own (the standalone app's, with its title bar) keeps its
    // look.
    auto* top = getTopLevelComponent();
    if (top == windowTop.getComponent())
        return;
    releaseWindowTop();
    if (top == getParentComponent() && dynamic_cast<juce::TopLevelWindow*> (top) == nullptr
        && &top->getLookAndFeel() == &juce::LookAndFeel::getDefaultLookAndFeel())
    {
        top->setLookAndFeel (&lookAndFeel);
        windowTop = top;
    }
}

void NimbaraAudioProcessorEditor::releaseWindowTop()
{
    if (auto* top = windowTop.getComponent(); top != nullptr && &top->getLookAndFeel() == &lookAndFeel)
        top->setLookAndFeel (nullptr);
    windowTop = nullptr;
}

juce::uint8 NimbaraAudioProcessorEditor::currentGlowAlpha() const noexcept
{
    return EditorLayout::epicGlowAlpha (processor.snapshot.epicEngine.load (std::memory_order_relaxed));
}

void NimbaraAudioProcessorEditor::paint (juce::Graphics& g)
{
    leaveOutOpaqueChildren (*this, g);
    drawBackground (g);
}

void NimbaraAudioProcessorEditor::leaveOutOpaqueChildren (const juce::Component& parent, juce::Graphics& g) const
{
    // The opaque children (the visualiser, the meters in their panel) cover their areas, and the
    // window's pixels there need no background. The framework leaves an opaque child out of the
    // clip only where no transform lies between: at other scales each is left out here.
    for (const auto* child : parent.getChildren())
    {
        if (! child->isVisible())
            continue;
        if (! child->isOpaque())
        {
            leaveOutOpaqueChildren (*child, g);
            continue;
        }
        // Where an edge falls between window pixels, the pixels along it are blended: only those
        // one in from it are covered.
        const auto area = getLocalArea (child, child->getLocalBounds().toFloat());
        const auto whole = EditorLayout::wholePixelsInside (area);
        g.excludeClipRegion (whole.toFloat() == area ? whole : EditorLayout::wholePixelsInside (area.reduced (1.0f)));
    }
}

void NimbaraAudioProcessorEditor::drawBackground (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto glowAlpha = currentGlowAlpha();
    background.draw (g, *this, glowAlpha, [&] (juce::Graphics& layer) { paintBackground (layer, w, h, glowAlpha); });
}

void NimbaraAudioProcessorEditor::paintBackgroundBehind (const juce::Component& child, juce::Graphics& g)
{
    jassert (child.getParentComponent() == this);
    // From the child's coordinates back to the window's: undo its transform, then its position.
    g.addTransform (child.getTransform().inverted().translated (-child.getPosition().toFloat()));
    drawBackground (g);
}

void NimbaraAudioProcessorEditor::paintBackground (juce::Graphics& g, int w, int h, juce::uint8 glowAlpha)
{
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

    if (glowAlpha > 0)
    {
        g.setColour (CustomLookAndFeel::epicGlowColour.withAlpha (glowAlpha));
        g.fillEllipse (EditorLayout::epicGlowArea (w, h));
    }

    g.setColour (CustomLookAndFeel::accentCyanColour.withAlpha (EditorLayout::gridAlpha));
    for (const auto x : EditorLayout::gridLines (w))
        g.fillRect (x, 0, 1, h);
    for (const auto y : EditorLayout::gridLines (h))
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

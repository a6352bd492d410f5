/*
 * Builds the plug-in window, lays out its five children and paints the backdrop behind them.
 * Children keep constant design bounds and are fitted to the window by one shared transform, while
 * the backdrop is drawn at the window's real size. Painting goes through a cached picture that is
 * redrawn only when the window size, the pixel scale or the epic glow changes; otherwise a repaint
 * is a single image draw.
 */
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
    // Paired with the release in the destructor, so each editor holds exactly one share while it
    // lives.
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

    // The limits and the aspect ratio are in place before setSize, which calls resized() at once
    // and so needs the children to exist already.
    setResizable (true, true);
    setResizeLimits (EditorLayout::minWidth, EditorLayout::minHeight, EditorLayout::maxWidth, EditorLayout::maxHeight);
    getConstrainer()->setFixedAspectRatio (EditorLayout::aspectRatio);
    setSize (EditorLayout::designWidth, EditorLayout::designHeight);
}

NimbaraAudioProcessorEditor::~NimbaraAudioProcessorEditor()
{
    // The base class still refers to lookAndFeel, a member that is destroyed before it, so the
    // link is cut first.
    setLookAndFeel (nullptr);
    CaptionTypefaceShare::release();
}

void NimbaraAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto glowAlpha = EditorLayout::epicGlowAlpha (processor.snapshot.epicEngine.load (std::memory_order_relaxed));
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto deviceWidth = juce::roundToInt ((float)w * pixelScale);
    const auto deviceHeight = juce::roundToInt ((float)h * pixelScale);

    // A picture far larger than any screen (a snapshot at a high scale) is drawn directly.
    constexpr auto largestCache = 4480 * 2720;
    // The cast widens the product to 64 bits before it can overflow an int, and the negated test
    // also catches a NaN scale. A 1120 × 680 window at scale 4 gives exactly 4480 × 2720, which is
    // still cached.
    if (w <= 0 || h <= 0 || ! (pixelScale > 0.0f) || (juce::int64)deviceWidth * deviceHeight > largestCache)
    {
        paintBackground (g, w, h, glowAlpha);
        return;
    }

    auto& cache = background;
    // Everything paintBackground depends on has to be part of this key; an input left out would
    // keep a stale picture on screen.
    if (cache.image.isNull() || cache.width != w || cache.height != h || cache.pixelScale != pixelScale
        || cache.glowAlpha != glowAlpha)
    {
        cache.image = juce::Image (juce::Image::RGB, deviceWidth, deviceHeight, false, juce::SoftwareImageType());
        juce::Graphics cacheGraphics (cache.image);
        // With the scale on the context, paintBackground works in the same window coordinates
        // whether it draws here or directly.
        cacheGraphics.addTransform (juce::AffineTransform::scale (pixelScale));
        paintBackground (cacheGraphics, w, h, glowAlpha);
        cache.width = w;
        cache.height = h;
        cache.pixelScale = pixelScale;
        cache.glowAlpha = glowAlpha;
    }

    // Undoes the scale already on g, so one cached pixel lands on one device pixel without being
    // resampled.
    g.drawImageTransformed (cache.image, juce::AffineTransform::scale (1.0f / pixelScale));
}

void NimbaraAudioProcessorEditor::paintBackground (juce::Graphics& g, int w, int h, juce::uint8 glowAlpha)
{
    const auto wf = (float)w;
    const auto hf = (float)h;

    juce::ColourGradient gradient (CustomLookAndFeel::backgroundColour, 0.0f, 0.0f, juce::Colour (0xff090b10), wf, hf,
                                   false);
    // The middle stop sits 42 % of the way along the diagonal from the top left to the bottom
    // right corner.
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

    // Drawn last, so the grid lines lie over the glows.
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
        // The bounds are set without the old transform, then the new one is applied. As the design
        // bounds never change, a later window resize alters only the transform and does not make
        // the child lay itself out again.
        child->setTransform ({});
        child->setBounds (design);
        child->setTransform (transform);
    }
}

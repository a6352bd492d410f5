/*
 * Draws a level as a horizontal bar and keeps each repaint down to the stretch that moved. The
 * owner calls refresh, which reads the source, turns the level into decibels, then into a share of
 * the width, then into a Bar, and compares that with the stored one to find the area to repaint.
 * Paint draws the stored Bar and not a newer level, since pixels outside the requested area would
 * otherwise no longer match it. The geometry functions are static and depend on their arguments
 * alone.
 */
#include "Editor/Controls/LevelMeterComponent.h"

#include "Editor/LookAndFeel/CustomLookAndFeel.h"

#include <cmath>

LevelMeterComponent::LevelMeterComponent (juce::String captionToUse, LevelSource sourceToUse)
    : caption (std::move (captionToUse))
    , source (std::move (sourceToUse))
{
    jassert (source != nullptr);
    setTitle (caption);
}

float LevelMeterComponent::decibelsFor (float level) noexcept
{
    // A level of 1.0 gives 0 dB, 0.5 about −6 dB. Only positive levels reach the logarithm, so
    // zero, negative levels and NaN all give −60.
    return level > 0.0f ? std::max (-60.0f, 20.0f * std::log10 (level)) : -60.0f;
}

float LevelMeterComponent::proportionFor (float decibels) noexcept
{
    // Written as a negation so that NaN gives an empty bar as well; a plain "<= −40" would let it
    // through.
    if (! (decibels > -40.0f))
        return 0.0f;
    // −20 dB gives 20 × 0.85 / 40 = 0.425.
    if (decibels <= 0.0f)
        return (decibels + 40.0f) * zeroDbProportion / 40.0f;
    // +3 dB gives 0.85 + 3 × 0.15 / 6 = 0.925; +6 dB and above give 1.
    return zeroDbProportion + std::min (decibels, 6.0f) * (1.0f - zeroDbProportion) / 6.0f;
}

LevelMeterComponent::Bar LevelMeterComponent::barFor (float level, float w, float h) noexcept
{
    Bar bar;
    // The caption takes up to 32 pixels and the trough gets the rest, which is nothing in a
    // narrower meter. At a width of 232 the trough is 200 wide and the 0 dB mark sits at 32 + 170
    // = 202; +3 dB then fills 170 pixels cyan and the next 15 red.
    const auto cw = std::min (w, 32.0f);
    const auto bw = w - cw;
    bar.caption = { 0.0f, 0.0f, cw, h };
    bar.trough = { cw, 0.0f, bw, h };
    bar.zeroDbX = (int)(cw + bw * zeroDbProportion);

    const auto p = proportionFor (decibelsFor (level));
    if (p <= 0.0f)
        return bar;
    bar.cyan = { cw, 0.0f, std::max (0.0f, bw * std::min (p, zeroDbProportion)), h };
    if (p > zeroDbProportion)
        bar.red = { cw + bw * zeroDbProportion, 0.0f, std::max (0.0f, (p - zeroDbProportion) * bw), h };
    return bar;
}

juce::Rectangle<int> LevelMeterComponent::changedArea (const Bar& before, const Bar& after,
                                                       juce::Rectangle<int> bounds) noexcept
{
    if (before.caption != after.caption || before.trough != after.trough || before.zeroDbX != after.zeroDbX)
        return bounds;

    std::optional<juce::Range<float>> span;
    const auto add = [&span] (juce::Rectangle<float> a, juce::Rectangle<float> b) {
        if (a == b)
            return;
        juce::Range<float> part;
        // A fill that appears or vanishes changes over its whole length. An absent fill is a
        // default rectangle at x = 0, so its position must not enter the span.
        if (a.isEmpty() || b.isEmpty())
            part = a.isEmpty() ? juce::Range<float> (b.getX(), b.getRight()) : juce::Range<float> (a.getX(), a.getRight());
        else if (a.getX() == b.getX())
            part = juce::Range<float>::between (a.getRight(), b.getRight()); // the same start: only the end moved
        else
            part = { std::min (a.getX(), b.getX()), std::max (a.getRight(), b.getRight()) };
        // One range covers both fills, including anything between their changed parts.
        span = span.has_value() ? span->getUnionWith (part) : part;
    };
    add (before.cyan, after.cyan);
    add (before.red, after.red);
    if (! span.has_value())
        return {};
    // The fills' rounded corners and their anti-aliased edges reach a little past their ends.
    const auto reach = 3.0f;
    // Rounds outwards so that partly covered pixels are included: a span from 100.5 to 110.2
    // becomes 97 to 114.
    const auto left = (int)std::floor (span->getStart() - reach), right = (int)std::ceil (span->getEnd() + reach);
    return juce::Rectangle<int> (left, bounds.getY(), right - left, bounds.getHeight()).getIntersection (bounds);
}

bool LevelMeterComponent::refresh()
{
    const auto bar = barFor (source(), (float)getWidth(), (float)getHeight());
    // With no earlier bar to compare against, the whole meter is repainted.
    if (! drawn.has_value())
    {
        drawn = bar;
        repaint();
        return true;
    }
    const auto area = changedArea (*drawn, bar, getLocalBounds());
    if (area.isEmpty())
        return false;
    // The paint draws this bar, not the level at that moment: only this area is repainted.
    drawn = bar;
    repaint (area);
    return true;
}

void LevelMeterComponent::setBackdrop (Backdrop newBackdrop)
{
    backdrop = std::move (newBackdrop);
    // JUCE does not draw what lies behind an opaque component, so the backdrop's paint function
    // has to cover the meter's whole area.
    setOpaque (backdrop.paint != nullptr);
    repaint();
}

void LevelMeterComponent::paint (juce::Graphics& g)
{
    // Without a version function the number stays 0, so it cannot signal that the backdrop has
    // changed.
    if (backdrop.paint != nullptr)
        backdropLayer.draw (g, *this, backdrop.version != nullptr ? backdrop.version() : 0u, [this] (juce::Graphics& layer) {
            const juce::Graphics::ScopedSaveState saved (layer);
            backdrop.paint (layer);
        });

    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    // The bar the last refresh asked for, unless there was none or the size has changed since.
    const auto current = barFor (source(), w, h);
    // The trough follows width and height, so a different one means the stored bar was built for
    // another size. Storing the replacement lets the next refresh compare with what is on screen.
    if (! drawn.has_value() || drawn->trough != current.trough)
        drawn = current;
    const auto bar = *drawn;

    g.setColour (juce::Colour (0xff090b10));
    g.fillRoundedRectangle (bar.trough, 2.0f);

    if (! bar.cyan.isEmpty())
    {
        g.setColour (CustomLookAndFeel::accentCyanColour.withAlpha ((juce::uint8)0xd1));
        g.fillRoundedRectangle (bar.cyan, 2.0f);
    }
    if (! bar.red.isEmpty())
    {
        g.setColour (CustomLookAndFeel::epicGlowColour.withAlpha ((juce::uint8)0xe0));
        g.fillRoundedRectangle (bar.red, 2.0f);
    }

    g.setColour (CustomLookAndFeel::outlineHotColour);
    // Drawn after the fills, so that the mark stays visible across them.
    g.fillRect (juce::Rectangle<float> ((float)bar.zeroDbX, -2.0f, 1.0f, h + 4.0f));

    g.setColour (CustomLookAndFeel::outlineColour);
    g.drawRoundedRectangle (bar.trough, 2.0f, 1.0f);

    g.setColour (CustomLookAndFeel::textDimColour);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (caption, juce::Rectangle<int> (0, 0, (int)bar.caption.getWidth(), (int)h), juce::Justification::centredLeft,
                true);
}

std::unique_ptr<juce::AccessibilityHandler> LevelMeterComponent::createAccessibilityHandler()
{
    // Read out by its title only; a value that changes thirty times a second would only chatter.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::image);
}

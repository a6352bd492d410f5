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
    return level > 0.0f ? std::max (-60.0f, 20.0f * std::log10 (level)) : -60.0f;
}

float LevelMeterComponent::proportionFor (float decibels) noexcept
{
    if (! (decibels > -40.0f))
        return 0.0f;
    if (decibels <= 0.0f)
        return (decibels + 40.0f) * zeroDbProportion / 40.0f;
    return zeroDbProportion + std::min (decibels, 6.0f) * (1.0f - zeroDbProportion) / 6.0f;
}

LevelMeterComponent::Bar LevelMeterComponent::barFor (float level, float w, float h) noexcept
{
    Bar bar;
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

bool LevelMeterComponent::refresh()
{
    if (drawn.has_value() && *drawn == barFor (source(), (float)getWidth(), (float)getHeight()))
        return false;
    repaint();
    return true;
}

void LevelMeterComponent::paint (juce::Graphics& g)
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const auto bar = barFor (source(), w, h);
    drawn = bar;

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

#include "Editor/Panels/SectionPanelComponent.h"

#include "Editor/LookAndFeel/CustomLookAndFeel.h"

SectionPanelComponent::SectionPanelComponent (juce::String titleToUse) : title (std::move (titleToUse))
{
    setInterceptsMouseClicks (true, true);
    // A card is decoration: screen readers find the controls on it by their own names.
    setAccessible (false);
}

void SectionPanelComponent::setSubtitle (juce::String text)
{
    subtitle = std::move (text);
    ++subtitleChanges;
    repaint();
}

juce::Rectangle<float> SectionPanelComponent::textAreaFor (int width, int height) noexcept
{
    return { 16.0f, 10.0f, (float)juce::jmax (0, width - 32), (float)juce::jmin (juce::jmax (0, height - 20), 24) };
}

void SectionPanelComponent::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void SectionPanelComponent::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void SectionPanelComponent::paint (juce::Graphics& g)
{
    // Drawn again only when the hover light or the subtitle changes: the meters and knobs over a
    // card repaint far more often than the card does.
    card.draw (g, *this, getCardVersion(), [this] (juce::Graphics& layer) { paintCard (layer); });
}

void SectionPanelComponent::paintCard (juce::Graphics& g) const
{
    drawPanelBackground (g, getLocalBounds().toFloat(), hovered);

    const auto area = textAreaFor (getWidth(), getHeight());
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.setColour (CustomLookAndFeel::textDimColour);
    g.drawText (title.toUpperCase(), area, juce::Justification::centredLeft, false);

    if (subtitle.isNotEmpty())
    {
        g.setFont (juce::Font (10.0f));
        g.setColour (CustomLookAndFeel::mutedTextColour);
        g.drawText (subtitle, area, juce::Justification::centredRight, false);
    }
}

#pragma once

#include "Editor/Drawing/LayerCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The titled card behind a group of controls: title at the top left in capitals, an optional
// subtitle at the top right, lit slightly while the mouse rests on its bare background. The
// controls are its siblings, laid over it by the owner.
class SectionPanelComponent : public juce::Component
{
public:
    explicit SectionPanelComponent (juce::String title);

    void setSubtitle (juce::String text);
    bool isHovered() const noexcept { return hovered; }

    // The strip the title and subtitle share; empty on a card 20 px tall or less.
    static juce::Rectangle<float> textAreaFor (int width, int height) noexcept;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    // The card as `paint` draws it, for what lies over it to draw behind itself; its version
    // changes whenever the card does.
    void paintCard (juce::Graphics&) const;
    juce::uint32 getCardVersion() const noexcept { return subtitleChanges * 2u + (hovered ? 1u : 0u); }

private:
    const juce::String title;
    juce::String subtitle;
    juce::uint32 subtitleChanges = 0;
    bool hovered = false;
    LayerCache card { LayerCache::Kind::transparent };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionPanelComponent)
};

#pragma once

#include "Editor/Controls/AccessibleComboBox.h"
#include "Editor/Controls/ParameterKnob.h"
#include "Editor/Panels/SectionPanelComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The editor's left column: the reverb mode selector over the four knobs of time and space.
class SpacePanelComponent : public juce::Component
{
public:
    explicit SpacePanelComponent (juce::AudioProcessorValueTreeState& parameters);

    // Where every child lies in a panel of the given size. Space is handed out from the top, so
    // a short panel loses its lower rows first.
    struct Layout
    {
        juce::Rectangle<int> section, modeLabel, modeBox, predelayKnob, sizeKnob, decayKnob, diffusionKnob;
    };
    static Layout layoutFor (int width, int height) noexcept;

    void resized() override;

private:
    juce::AudioProcessorValueTreeState& parameters;
    SectionPanelComponent section { "SPACE" };
    juce::Label modeLabel;
    AccessibleComboBox modeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> modeAttachment;
    ParameterKnob predelayKnob, decayKnob, sizeKnob, diffusionKnob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpacePanelComponent)
};

#pragma once

#include "Editor/Controls/ParameterKnob.h"
#include "Editor/Panels/SectionPanelComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The editor's right column: the four knobs that colour the reverb.
class DampFilterPanelComponent : public juce::Component
{
public:
    explicit DampFilterPanelComponent (juce::AudioProcessorValueTreeState& parameters);

    // Where every child lies in a panel of the given size, handed out from the top.
    struct Layout
    {
        juce::Rectangle<int> section, lowCutKnob, highCutKnob, dampingKnob, widthKnob;
    };
    static Layout layoutFor (int width, int height) noexcept;

    void resized() override;

private:
    juce::AudioProcessorValueTreeState& parameters;
    SectionPanelComponent section { "FILTER" };
    ParameterKnob lowCutKnob, highCutKnob, dampingKnob, widthKnob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DampFilterPanelComponent)
};

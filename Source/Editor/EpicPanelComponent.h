#pragma once

#include "Core/NimbaraAudioProcessor.h"
#include "LevelMeterComponent.h"
#include "ParameterKnob.h"
#include "SectionPanelComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The strip along the bottom of the editor: input gain, the epic engine with its modulation, and
// the mix, output gain and the input and output meters, which its timer refreshes.
class EpicPanelComponent : public juce::Component, public juce::Timer
{
public:
    EpicPanelComponent (juce::AudioProcessorValueTreeState& parameters, NimbaraAudioProcessor& processor);
    ~EpicPanelComponent() override;

    static constexpr int meterIntervalMs = 33;

    // Where every child lies; only the vertical positions follow the strip's height.
    struct Layout
    {
        juce::Rectangle<int> inputSection, epicSection, outputSection, inputKnob, epicKnob, modRateKnob, modDepthKnob,
            mixKnob, outputKnob, inputMeter, outputMeter;
    };
    static Layout layoutFor (int height) noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

private:
    juce::AudioProcessorValueTreeState& parameters;
    NimbaraAudioProcessor& processor;
    SectionPanelComponent inputSection { "INPUT" }, epicSection { "EPIC ENGINE" }, outputSection { "OUTPUT / MASTER" };
    ParameterKnob inputKnob, epicKnob, modRateKnob, modDepthKnob, mixKnob, outputKnob;
    LevelMeterComponent inputMeter, outputMeter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EpicPanelComponent)
};

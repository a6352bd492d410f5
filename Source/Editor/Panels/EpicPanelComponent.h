#pragma once

#include "Core/NimbaraAudioProcessor.h"
#include "Editor/Controls/LevelMeterComponent.h"
#include "Editor/Controls/ParameterKnob.h"
#include "Editor/Drawing/FrameClock.h"
#include "Editor/Panels/SectionPanelComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The strip along the bottom of the editor: input gain, the epic engine with its modulation, and
// the mix, output gain and the input and output meters, which its frame clock refreshes.
class EpicPanelComponent : public juce::Component
{
public:
    EpicPanelComponent (juce::AudioProcessorValueTreeState& parameters, NimbaraAudioProcessor& processor);
    ~EpicPanelComponent() override;

    // Where every child lies; only the vertical positions follow the strip's height.
    struct Layout
    {
        juce::Rectangle<int> inputSection, epicSection, outputSection, inputKnob, epicKnob, modRateKnob, modDepthKnob,
            mixKnob, outputKnob, inputMeter, outputMeter;
    };
    static Layout layoutFor (int height) noexcept;

    // What lies behind the panel, drawn in its coordinates, and its version: the meters draw it
    // with their card behind themselves and become opaque (see LevelMeterComponent::Backdrop).
    void setBackdrop (std::function<void (juce::Graphics&)> paintBehind, std::function<juce::uint32()> version);

    void paint (juce::Graphics&) override;
    void resized() override;
    // One meter frame: each meter takes the processor's level and repaints if its bar moved.
    void tick();
    const FrameClock& getClock() const noexcept { return clock; }

private:
    juce::AudioProcessorValueTreeState& parameters;
    NimbaraAudioProcessor& processor;
    SectionPanelComponent inputSection { "INPUT" }, epicSection { "EPIC ENGINE" }, outputSection { "OUTPUT / MASTER" };
    ParameterKnob inputKnob, epicKnob, modRateKnob, modDepthKnob, mixKnob, outputKnob;
    LevelMeterComponent inputMeter, outputMeter;
    FrameClock clock { *this, [this] { tick(); } }; // after the meters it refreshes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EpicPanelComponent)
};

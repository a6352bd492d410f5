#pragma once

#include "Core/NimbaraAudioProcessor.h"
#include "Editor/LookAndFeel/CustomLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

// A small sample card of the look and feel, bound to the processor's decay time: the panel card,
// a knob with its value inside and a caption.
class LookAndFeelDemoComponent : public juce::Component
{
public:
    explicit LookAndFeelDemoComponent (NimbaraAudioProcessor& processor);
    ~LookAndFeelDemoComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    CustomLookAndFeel lookAndFeel;
    juce::Slider knob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    juce::Label caption { {}, "DECAY" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelDemoComponent)
};

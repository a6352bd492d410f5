#pragma once

#include "Core/NimbaraAudioProcessor.h"
#include "CustomLookAndFeel.h"
#include "DampFilterPanelComponent.h"
#include "EpicPanelComponent.h"
#include "PresetBarComponent.h"
#include "ReverbVisualizerComponent.h"
#include "SpacePanelComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in window: the children on a fixed 1120 × 680 design canvas, scaled uniformly and
// centred in whatever window the host gives, over a background drawn in window pixels. The host
// owns it; it lives on the message thread and reads the processor only through its published
// values and parameters.
class NimbaraAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit NimbaraAudioProcessorEditor (NimbaraAudioProcessor&);
    ~NimbaraAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    NimbaraAudioProcessor& processor;
    CustomLookAndFeel lookAndFeel;
    PresetBarComponent presetBar;
    SpacePanelComponent spacePanel;
    ReverbVisualizerComponent visualizer;
    DampFilterPanelComponent dampPanel;
    EpicPanelComponent epicPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NimbaraAudioProcessorEditor)
};

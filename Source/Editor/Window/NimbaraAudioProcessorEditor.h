#pragma once

#include "Core/NimbaraAudioProcessor.h"
#include "Editor/Drawing/LayerCache.h"
#include "Editor/LookAndFeel/CustomLookAndFeel.h"
#include "Editor/Panels/DampFilterPanelComponent.h"
#include "Editor/Panels/EpicPanelComponent.h"
#include "Editor/Panels/SpacePanelComponent.h"
#include "Editor/PresetBar/PresetBarComponent.h"
#include "Editor/Visualizer/ReverbVisualizerComponent.h"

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
    void parentHierarchyChanged() override;

private:
    NimbaraAudioProcessor& processor;
    CustomLookAndFeel lookAndFeel;
    PresetBarComponent presetBar;
    SpacePanelComponent spacePanel;
    ReverbVisualizerComponent visualizer;
    DampFilterPanelComponent dampPanel;
    EpicPanelComponent epicPanel;

    // The background changes only with the window's size, its pixel scale and the epic glow's
    // alpha (six values), but the visualiser and the meters repaint over it 30 times a second.
    LayerCache background { LayerCache::Kind::opaque };
    // The component at the top of the window (the wrapper's, within a host), while it draws the
    // window through this editor's look and feel.
    juce::Component::SafePointer<juce::Component> windowTop;

    juce::uint8 currentGlowAlpha() const noexcept;
    void releaseWindowTop();
    // Leaves the window pixels that `parent`'s opaque descendants cover out of the clip.
    void leaveOutOpaqueChildren (const juce::Component& parent, juce::Graphics&) const;
    void drawBackground (juce::Graphics&);
    // The window's background in the coordinates of `child`, one of the editor's own children.
    void paintBackgroundBehind (const juce::Component& child, juce::Graphics&);
    static void paintBackground (juce::Graphics&, int width, int height, juce::uint8 glowAlpha);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NimbaraAudioProcessorEditor)
};

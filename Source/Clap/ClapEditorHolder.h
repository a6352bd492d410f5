#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

// The component that a CLAP host's window embeds: it owns the processor's editor, scales it by the
// host's scale factor and keeps its own size equal to the scaled editor. Sizes here are the
// host's physical pixels. Message thread only.
class ClapEditorHolder : public juce::Component
{
public:
    // `requestHostResize` asks the host for a new window size after the editor resized itself; it
    // returns whether the host agreed.
    ClapEditorHolder (juce::AudioProcessor& processor, std::function<bool (int, int)> requestHostResize);
    ~ClapEditorHolder() override;

    bool hasEditor() const noexcept { return editor != nullptr; }

    void setHostScale (float scale);
    juce::Rectangle<int> getEditorArea() const;

    bool isEditorResizable() const;
    // The nearest size to (width, height) that the editor accepts; false when it cannot resize.
    bool adjustSize (int& width, int& height) const;
    bool setHostSize (int width, int height);

    // Aspect ratio that hosts are asked to keep: the editor's design canvas.
    static constexpr int aspectWidth = 1120;
    static constexpr int aspectHeight = 680;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::function<bool (int, int)> requestHostResize;
    float hostScale = 1.0f;
    bool resizingChild = false, resizingSelf = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClapEditorHolder)
};

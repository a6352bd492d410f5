#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

// The host side of the monkey test, as a DAW does it: the built VST3 module loaded through the
// framework's VST3 hosting, noise processed in real time on an audio thread, parameters automated
// from a thread of their own, and the plug-in's editor opened in a top-level window, resized,
// closed and opened again on the message thread.
class MonkeyHost
{
public:
    // Loads the module and starts audio and automation; `automationSeed` fixes which parameters
    // the automation moves to which values.
    MonkeyHost (const juce::File& module, std::uint32_t automationSeed);
    ~MonkeyHost();

    bool isEditorOpen() const noexcept { return editor != nullptr; }
    void openEditor (juce::Point<int> topLeft);
    void closeEditor();

    // What the host asks for; the plug-in's constraints decide what the window becomes.
    void resizeEditor (int width, int height);

    // The X window that holds the editor, 0 while it is closed.
    unsigned long editorWindow() const;

    // Saves the plug-in's state and restores it, as a host saving and reopening a project does.
    void saveAndRestoreState();

    // Processed blocks and automated changes so far.
    std::int64_t blocksProcessed() const noexcept { return blocks.load(); }
    std::int64_t automatedChanges() const noexcept { return changes.load(); }

private:
    void runAudio();
    void runAutomation (std::uint32_t seed);

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::atomic<bool> stopping { false };
    std::atomic<std::int64_t> blocks { 0 }, changes { 0 };
    std::thread audio, automation;

    JUCE_DECLARE_NON_COPYABLE (MonkeyHost)
};

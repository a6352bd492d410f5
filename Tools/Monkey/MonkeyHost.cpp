#include "MonkeyHost.h"

#include <chrono>
#include <random>
#include <stdexcept>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

std::unique_ptr<juce::AudioPluginInstance> loadModule (const juce::File& module)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, module.getFullPathName());
    if (types.size() != 1)
        throw std::runtime_error (("no plug-in in " + module.getFullPathName()).toStdString());

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        throw std::runtime_error (("cannot load the plug-in: " + error).toStdString());
    return instance;
}
} // namespace

MonkeyHost::MonkeyHost (const juce::File& module, std::uint32_t automationSeed) : instance (loadModule (module))
{
    instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    audio = std::thread ([this] { runAudio(); });
    automation = std::thread ([this, automationSeed] { runAutomation (automationSeed); });
}

MonkeyHost::~MonkeyHost()
{
    closeEditor();
    stopping = true;
    automation.join();
    audio.join();
    instance->releaseResources();
}

// Noise bursts with silence between them, so the tail rings out and KILL has something to clear,
// in 512-sample blocks paced in real time.
void MonkeyHost::runAudio()
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    auto next = std::chrono::steady_clock::now();

    while (! stopping.load())
    {
        const auto block = blocks.load();
        const auto level = (block / 40) % 3 == 0 ? 0.5f : 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < blockSize; ++n)
                buffer.setSample (ch, n, (random.nextFloat() - 0.5f) * level);

        instance->processBlock (buffer, midi);
        ++blocks;
        next += std::chrono::microseconds (10667);
        std::this_thread::sleep_until (next);
    }
}

// A host's automation lanes: a random parameter (the host's bypass included) jumps to a random
// value, or to one of its ends, every few milliseconds, from a thread that is not the message thread.
void MonkeyHost::runAutomation (std::uint32_t seed)
{
    std::mt19937 random (seed);
    const auto parameters = instance->getParameters();
    if (parameters.isEmpty())
        return;

    while (! stopping.load())
    {
        auto* parameter = parameters[(int)(random() % (std::uint32_t)parameters.size())];
        const auto choice = random() % 8;
        const auto value = choice == 0 ? 0.0f : choice == 1 ? 1.0f : (float)(random() % 10001) / 10000.0f;

        parameter->setValue (value);
        ++changes;
        std::this_thread::sleep_for (std::chrono::milliseconds (5 + random() % 40));
    }
}

void MonkeyHost::openEditor (juce::Point<int> topLeft)
{
    if (editor != nullptr)
        return;

    editor.reset (instance->createEditorIfNeeded());
    if (editor == nullptr)
        throw std::runtime_error ("the plug-in made no editor");

    editor->setTopLeftPosition (topLeft);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
    editor->setVisible (true);
}

void MonkeyHost::closeEditor()
{
    if (editor == nullptr)
        return;

    // The framework's X11 embedding on the host side (XEmbedComponent in 7.0.5) answers each
    // ConfigureNotify of the plug-in's window with an asynchronous call that holds a plain pointer
    // to itself; deleted before that call runs, the host crashes in it. So the window is hidden
    // (nothing resizes it any more) and the calls already queued run before it goes.
    editor->setVisible (false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    editor.reset();
}

void MonkeyHost::resizeEditor (int width, int height)
{
    if (editor != nullptr)
        editor->setSize (width, height);
}

unsigned long MonkeyHost::editorWindow() const
{
    if (editor == nullptr)
        return 0;
    if (auto* peer = editor->getPeer())
        return (unsigned long)(juce::pointer_sized_uint)peer->getNativeHandle();
    return 0;
}

void MonkeyHost::saveAndRestoreState()
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    instance->setStateInformation (state.getData(), (int)state.getSize());
}

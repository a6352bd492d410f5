// Editors come and go on the message thread while the audio thread keeps processing: every read
// of the processor from the editor must go through its atomics (ThreadSanitizer runs this), and
// nothing of an editor may outlive it (AddressSanitizer and its leak check run the whole suite).
#include "Editor/LookAndFeel/CaptionTypefaceShare.h"
#include "Editor/Panels/EpicPanelComponent.h"
#include "EditorTestSupport.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// Processes noise on its own thread until destroyed.
struct AudioThread
{
    explicit AudioThread (NimbaraAudioProcessor& p) : processor (p)
    {
        processor.prepareToPlay (48000.0, 256);
        thread = std::thread ([this] {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (7);
            while (! stop.load())
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int n = 0; n < 256; ++n)
                        buffer.setSample (ch, n, random.nextFloat() - 0.5f);
                processor.processBlock (buffer, midi);
                ++blocks;
            }
        });
    }
    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    NimbaraAudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::thread thread;
};

// What the editor's timers and the host's repaints do in one 33 ms tick, without a message loop.
void tickAndPaint (juce::Component& editor)
{
    for (auto* panel : EditorTest::findAll<EpicPanelComponent> (editor))
        panel->tick();

    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), false, juce::SoftwareImageType());
    juce::Graphics g (image);
    editor.paintEntireComponent (g, false);
}
} // namespace

TEST (EditorConcurrency, OpenAndClose50TimesWhileAudioRuns)
{
    NimbaraAudioProcessor processor;
    const AudioThread audio (processor);
    auto* epic = processor.parameters.getParameter ("epicEngine");

    for (int round = 0; round < 50; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());

        editor->setSize (round % 2 == 0 ? 1120 : 1680, round % 2 == 0 ? 680 : 1020);
        epic->setValueNotifyingHost ((float)(round % 5) / 4.0f);
        if (round % 10 == 0)
            processor.requestReset();
        tickAndPaint (*editor);
        tickAndPaint (*editor);

        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }

    EXPECT_EQ (CaptionTypefaceShare::holders(), 0);
    EXPECT_GT (audio.blocks.load(), 0);
}

TEST (EditorConcurrency, TwoInstancesWithEditorsOpenAndAnEditorOutlivedByItsProcessorOnly)
{
    auto first = std::make_unique<NimbaraAudioProcessor>();
    auto second = std::make_unique<NimbaraAudioProcessor>();
    {
        const AudioThread audioOne (*first), audioTwo (*second);
        std::unique_ptr<juce::AudioProcessorEditor> one (first->createEditorIfNeeded());
        std::unique_ptr<juce::AudioProcessorEditor> two (second->createEditorIfNeeded());

        for (int tick = 0; tick < 10; ++tick)
        {
            tickAndPaint (*one);
            tickAndPaint (*two);
        }

        // Hosts destroy the editor first; the processor runs on without it.
        one.reset();
        for (int tick = 0; tick < 5; ++tick)
            tickAndPaint (*two);
        two.reset();
    }

    EXPECT_EQ (first->getActiveEditor(), nullptr);
    first.reset();
    second.reset();
    EXPECT_EQ (CaptionTypefaceShare::holders(), 0);
}

// The audio thread and the message thread meet only through atomics: this test runs both at full
// speed against one processor. Under ThreadSanitizer it must report no data race.
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (Concurrency, AudioThreadRunsWhileTheMessageThreadChangesEverything)
{
    NimbaraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    // Taken before the audio thread starts, so each restore in the loop goes back to the state
    // right after prepareToPlay.
    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::atomic<bool> nonFinite { false };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (1);
        while (! stop.load())
        {
            // The processor writes its output over this buffer, so fresh noise between -0.5 and
            // 0.5 goes in before each block.
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < 256; ++n)
                    buffer.setSample (ch, n, random.nextFloat() - 0.5f);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < 256; ++n)
                    if (! std::isfinite (buffer.getSample (ch, n)))
                        nonFinite = true;
            ++blocks;
        }
    });

    juce::Random random (2);
    // A NaN or infinity added once never leaves the sum, so one check at the end covers the reads
    // of all 300 rounds.
    float levelSum = 0.0f;
    for (int round = 0; round < 300; ++round)
    {
        for (auto* p : processor.getParameters())
            if (p->getParameterIndex() != 15)
                p->setValueNotifyingHost (random.nextFloat());

        // The periods 7, 3, 5 and 11 share no factor, so the calls meet in changing combinations:
        // round 15 loads a preset and asks for a reset, round 21 restores the state and then loads
        // a preset.
        if (round % 7 == 0)
            processor.setStateInformation (savedState.getData(), static_cast<int> (savedState.getSize()));
        if (round % 3 == 0)
        {
            const auto& preset =
                BankManager::factoryPresets[static_cast<size_t> (round / 3) % BankManager::factoryPresets.size()];
            EXPECT_TRUE (processor.bankManager.loadPreset (BankManager::factoryBankName, preset.name));
        }
        if (round % 5 == 0)
            processor.requestReset();
        if (round % 11 == 0)
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
        }

        // What the editor's timers read.
        const auto values = processor.snapshot.load();
        levelSum += processor.inputLevel.load() + processor.wetLevel.load() + processor.outputLevel.load() + values.decaySec;
        std::this_thread::yield();
    }

    // Let the audio thread catch up with the last changes before stopping.
    const auto target = blocks.load() + 20;
    while (blocks.load() < target)
        std::this_thread::yield();

    // The thread holds these locals by reference, so it must end before they are destroyed, and
    // destroying a std::thread that is still joinable terminates the program. An ASSERT in the
    // loop above would return past this join; EXPECT carries on to it.
    stop = true;
    audio.join();

    EXPECT_FALSE (nonFinite.load());
    EXPECT_TRUE (std::isfinite (levelSum));
}

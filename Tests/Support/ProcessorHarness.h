#pragma once

#include "Core/NimbaraAudioProcessor.h"

#include <vector>

// Drives a processor the way a host does: parameter changes between blocks, processBlock on
// consecutive blocks of a stereo buffer.
struct ProcessorHarness
{
    explicit ProcessorHarness (double sampleRate = 48000.0, int blockSize = 512) : rate (sampleRate), block (blockSize)
    {
        processor.prepareToPlay (rate, block);
    }

    void set (const char* id, float realValue)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    float get (const char* id) const
    {
        const auto* p = processor.parameters.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    // Processes the two channels in place, `block` samples at a time.
    void process (std::vector<float>& left, std::vector<float>& right)
    {
        const auto total = static_cast<int> (left.size());
        juce::MidiBuffer midi;

        for (int start = 0; start < total; start += block)
        {
            const auto n = juce::jmin (block, total - start);
            float* channels[] = { left.data() + start, right.data() + start };
            juce::AudioBuffer<float> buffer (channels, 2, n);
            processor.processBlock (buffer, midi);
        }
    }

    // Runs silence long enough for the start-up ramps to finish.
    void settle()
    {
        std::vector<float> l (static_cast<size_t> (rate * 0.1)), r (l.size());
        process (l, r);
    }

    double rate;
    int block;
    NimbaraAudioProcessor processor;
};

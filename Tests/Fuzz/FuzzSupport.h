#pragma once

#include "Core/NimbaraAudioProcessor.h"
#include "ScratchHome.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// What every fuzz target demands of the processor after it swallowed hostile input: every
// parameter holds a finite value inside its range, and it still renders finite audio.
namespace FuzzSupport
{
inline void require (bool condition, int line = __builtin_LINE(), const char* file = __builtin_FILE())
{
    if (! condition)
    {
        std::fprintf (stderr, "requirement failed at %s:%d\n", file, line);
        std::abort();
    }
}

inline void checkProcessorIsHealthy (NimbaraAudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        const auto value = p->getValue();
        require (std::isfinite (value) && value >= 0.0f && value <= 1.0f);
    }

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (int n = 0; n < 64; ++n)
        buffer.setSample (0, n, n == 0 ? 1.0f : 0.0f);
    processor.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 64; ++n)
            require (std::isfinite (buffer.getSample (ch, n)));
}

// Keeps the plug-in's bank folder inside a scratch home while fuzzing. Never destroyed, like the
// processor below.
inline void useScratchHome()
{
    static auto* home = new ScratchHome ("nimbara-fuzz");
    juce::ignoreUnused (home);
}
// A processor for the whole run, with JUCE initialised first. libFuzzer ends the process with
// exit(), so neither is ever torn down: static destructors would otherwise run JUCE's shutdown
// before objects that it still tracks.
inline NimbaraAudioProcessor& processorForTheRun()
{
    static auto* processor = [] {
        useScratchHome();
        static auto* juceForTheRun = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (juceForTheRun);
        auto* p = new NimbaraAudioProcessor();
        p->prepareToPlay (48000.0, 64);
        return p;
    }();
    return *processor;
}

} // namespace FuzzSupport

#pragma once

#include "Engine/WorkingValues.h"

#include <atomic>

// The working values as last used by the audio thread, for the editor. Each field is atomic on
// its own and accessed relaxed: readers accept fields from different blocks. The parameter table
// says which parameter feeds which field.
struct ParameterSnapshot
{
    // Until the first refresh the fields hold the engine's starting values (WorkingValues {}).
    ParameterSnapshot() noexcept;

    std::atomic<int> mode;
    std::atomic<float> predelayMs;
    std::atomic<float> decaySec;
    std::atomic<float> size;
    std::atomic<float> diffusion;
    std::atomic<float> lowCutHz;
    std::atomic<float> highCutHz;
    std::atomic<float> damping;
    std::atomic<float> epicEngine;
    std::atomic<float> modRateHz;
    std::atomic<float> modDepth;
    std::atomic<float> stereoWidth;
    std::atomic<float> wetDry;
    std::atomic<float> inputGainDb;
    std::atomic<float> outputGainDb;

    void store (const WorkingValues& v) noexcept;
    WorkingValues load() const noexcept;
};

static_assert (std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
               "snapshot fields must be lock-free for the audio thread");

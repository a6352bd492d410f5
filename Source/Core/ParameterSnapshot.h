#pragma once

#include "Engine/WorkingValues.h"

#include <atomic>

// The working values as last used by the audio thread, for the editor. Each field is atomic on
// its own and accessed relaxed: readers accept fields from different blocks.
struct ParameterSnapshot
{
    std::atomic<int> mode { 0 };
    std::atomic<float> predelayMs { 10.0f };
    std::atomic<float> decaySec { 1.5f };
    std::atomic<float> size { 100.0f };
    std::atomic<float> diffusion { 70.0f };
    std::atomic<float> lowCutHz { 100.0f };
    std::atomic<float> highCutHz { 14000.0f };
    std::atomic<float> damping { 30.0f };
    std::atomic<float> epicEngine { 0.0f };
    std::atomic<float> modRateHz { 0.5f };
    std::atomic<float> modDepth { 12.0f };
    std::atomic<float> stereoWidth { 100.0f };
    std::atomic<float> wetDry { 30.0f };
    std::atomic<float> inputGainDb { 0.0f };
    std::atomic<float> outputGainDb { 0.0f };

    void store (const WorkingValues& v) noexcept;
    WorkingValues load() const noexcept;
};

static_assert (std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
               "snapshot fields must be lock-free for the audio thread");

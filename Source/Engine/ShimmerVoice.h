#pragma once

#include "Engine/DelayLine.h"

#include <algorithm>
#include <array>

// Grain voice of the tank: two read heads on a short buffer, staggered by half a grain and
// crossfaded by half-sine windows, smoothed by a one-pole low-pass. Each read delay grows by one
// sample per sample, so a grain holds one input value for a window period, then jumps forward.
class ShimmerVoice
{
public:
    static constexpr int windowLength = 512;

    // Sizes the buffer for two grain lengths, restarts the phases and clears. Allocates.
    void prepare (double sampleRate);

    // Empties the buffer and the smoothing state; the grain phases run on.
    void clear() noexcept;

    float process (float x) noexcept
    {
        if (buffer.empty())
            return x;

        const auto index = buffer.getWriteIndex();
        buffer.data()[index] = x;

        const auto wA = weight (phaseA);
        const auto wB = weight (phaseB);
        const auto rA = buffer.read (static_cast<float> (index) - windowSize * phaseA);
        const auto rB = buffer.read (static_cast<float> (index) - windowSize * phaseB);
        const auto out = (rA * wA + rB * wB) / (wA + wB + 0.000001f);

        phaseA = wrap (phaseA + phaseStep);
        phaseB = wrap (phaseB + phaseStep);
        buffer.push (x);

        smoothed = smoothed + (out - smoothed) * 0.22f;
        return smoothed;
    }

    float getWindowSize() const noexcept { return windowSize; }
    float getPhaseA() const noexcept { return phaseA; }
    float getPhaseB() const noexcept { return phaseB; }
    float getSmoothed() const noexcept { return smoothed; }
    const DelayLine& getBuffer() const noexcept { return buffer; }
    size_t memoryBytes() const noexcept { return static_cast<size_t> (buffer.size()) * sizeof (float); }

private:
    float weight (float phase) const noexcept
    {
        const auto p = phase * static_cast<float> (windowLength - 1);
        const auto k = static_cast<int> (p);
        const auto a = window[static_cast<size_t> (k)];
        return a + (window[static_cast<size_t> (std::min (k + 1, windowLength - 1))] - a) * (p - static_cast<float> (k));
    }

    static float wrap (float phase) noexcept { return phase >= 1.0f ? phase - 1.0f : phase; }

    DelayLine buffer;
    float phaseA = 0.0f, phaseB = 0.5f;
    float windowSize = 2048.0f;
    float phaseStep = 1.0f / 2048.0f;
    float smoothed = 0.0f;
    std::array<float, windowLength> window {};
};

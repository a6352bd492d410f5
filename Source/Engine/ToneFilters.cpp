/*
 * Designs the wet path's second-order Butterworth sections and derives their corners and the side
 * gain per block. Left and right get identical coefficients, while update leaves the filter state
 * alone so the sound runs on across blocks. Corners are relative to the rate stored by prepare.
 */
#include "Engine/ToneFilters.h"

#include <algorithm>

namespace
{
constexpr float sqrt2 = 1.41421354f;
constexpr float pi = 3.14159265358979323846f;
} // namespace

ToneFilters::Coefficients ToneFilters::highPass (float cornerHz, float sampleRate) noexcept
{
    // The tangent prewarps the corner, so the −3 dB point lands on cornerHz; the b terms sum to 0,
    // which blocks DC.
    const auto K = std::tan (pi * cornerHz / sampleRate);
    const auto c = 1.0f / (1.0f + sqrt2 * K + K * K);
    return { c, -2.0f * c, c, 2.0f * c * (K * K - 1.0f), c * (1.0f - sqrt2 * K + K * K) };
}

ToneFilters::Coefficients ToneFilters::lowPass (float cornerHz, float sampleRate) noexcept
{
    // Reciprocal of the high-pass's K; the b terms equal 1 + a1 + a2, giving unity gain at DC.
    const auto n = 1.0f / std::tan (pi * cornerHz / sampleRate);
    const auto c = 1.0f / (1.0f + sqrt2 * n + n * n);
    return { c, 2.0f * c, c, 2.0f * c * (1.0f - n * n), c * (1.0f - sqrt2 * n + n * n) };
}

float ToneFilters::highPassCorner (int mode, float lowCutHz) noexcept
{
    // In mode 0, 500 Hz becomes 600, but 700 stops at 800.
    return mode == 0 ? std::min (1.2f * lowCutHz, 800.0f) : lowCutHz;
}

float ToneFilters::sideGain (int mode, float stereoWidthPercent) noexcept
{
    const auto w = stereoWidthPercent * 0.01f;
    return mode == 0 ? w * 0.82f : w;
}

void ToneFilters::prepare (double sampleRate) noexcept
{
    sampleRateF = static_cast<float> (sampleRate);
    reset();
}

void ToneFilters::reset() noexcept
{
    for (auto* filter : { &highPassLeft, &highPassRight, &lowPassLeft, &lowPassRight })
        filter->reset();
}

void ToneFilters::update (int mode, float lowCutHz, float highCutHz, float stereoWidthPercent) noexcept
{
    // At 44.1 kHz the limit is 21609 Hz.
    const auto limit = maximumCornerRatio * sampleRateF;
    highPassHz = std::min (highPassCorner (mode, lowCutHz), limit);
    lowPassHz = std::min (highCutHz, limit);
    width = sideGain (mode, stereoWidthPercent);

    highPassLeft.c = highPassRight.c = highPass (highPassHz, sampleRateF);
    lowPassLeft.c = lowPassRight.c = lowPass (lowPassHz, sampleRateF);
}

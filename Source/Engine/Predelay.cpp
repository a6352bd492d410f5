/*
 * Sizes two delay lines and converts milliseconds to samples; setDelayMs has to follow prepare
 * when the rate changes.
 */
#include "Engine/Predelay.h"

void Predelay::prepare (double sampleRate)
{
    sampleRateF = static_cast<float> (sampleRate);
    // At 48000 Hz this is 13024 slots.
    const auto length = 1024 + static_cast<int> (0.25 * sampleRate);
    left.prepare (length);
    right.prepare (length);
    reset();
}

void Predelay::reset() noexcept
{
    left.clear();
    right.clear();
}

void Predelay::setDelayMs (float delayMs) noexcept { delaySamples = delayMs * 0.001f * sampleRateF; }

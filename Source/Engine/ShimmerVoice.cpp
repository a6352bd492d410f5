/*
 * Sizes the grain buffer and fills the half-sine window that the header's per-sample code reads.
 */
#include "Engine/ShimmerVoice.h"

#include <cmath>

void ShimmerVoice::prepare (double sampleRate)
{
    windowSize = static_cast<float> (sampleRate * 0.04);
    // Below 6.4 kHz a 40 ms grain is shorter than 256 samples, so 1024 is used instead.
    if (windowSize < 256.0f)
        windowSize = 1024.0f;
    phaseStep = 1.0f / windowSize;

    buffer.prepare (2 * static_cast<int> (windowSize));
    phaseA = 0.0f;
    phaseB = 0.5f;
    smoothed = 0.0f;

    const auto pi = 3.14159265358979323846f;
    for (size_t i = 0; i < window.size(); ++i)
        window[i] = std::sin (pi * static_cast<float> (i) / static_cast<float> (windowLength - 1));

    clear();
}

void ShimmerVoice::clear() noexcept
{
    buffer.clear();
    smoothed = 0.0f;
}

#pragma once

#include "Engine/DelayLine.h"

// Stereo predelay: the first stage of the wet path.
class Predelay
{
public:
    // Sizes both lines for up to 0.25 s (plus headroom) and clears them. Allocates.
    void prepare (double sampleRate);
    void reset() noexcept;

    // Per block: the delay in samples follows the working value in milliseconds.
    void setDelayMs (float delayMs) noexcept;
    float getDelaySamples() const noexcept { return delaySamples; }

    void process (float inL, float inR, float& outL, float& outR) noexcept
    {
        outL = tick (left, inL);
        outR = tick (right, inR);
    }

    // A run of samples in place, the same as sample by sample.
    void process (float* leftSamples, float* rightSamples, int numSamples) noexcept
    {
        for (int n = 0; n < numSamples; ++n)
        {
            leftSamples[n] = tick (left, leftSamples[n]);
            rightSamples[n] = tick (right, rightSamples[n]);
        }
    }

    const DelayLine& getLine (int channel) const noexcept { return channel == 0 ? left : right; }

private:
    float tick (DelayLine& line, float x) const noexcept
    {
        // Read while the write index still points at the sample just stored, so D = 0 passes the
        // current input through.
        if (line.empty())
            return 0.0f;

        const auto index = line.getWriteIndex();
        line.data()[index] = x;
        const auto y = line.read (static_cast<float> (index) - delaySamples);
        line.push (x);
        return y;
    }

    DelayLine left, right;
    float sampleRateF = 44100.0f;
    float delaySamples = 0.0f;
};

#pragma once

#include "Engine/DelayLine.h"

#include <algorithm>

// Schroeder allpass (g + z^-N) / (1 + g z^-N), N being the buffer length.
class AllpassDelay : public DelayLine
{
public:
    float process (float x) noexcept
    {
        if (buffer.empty())
            return x;

        auto& slot = buffer[static_cast<std::size_t> (writeIndex)];
        const auto d = slot;
        const auto v = x - g * d;
        slot = v;
        advance();
        return v * g + d;
    }

    // A run of samples in place, the same as sample by sample. Each pass covers at most the
    // rest of the buffer, so every value it reads was stored before the pass began and the
    // arithmetic runs on several samples at once.
    void process (float* samples, int numSamples) noexcept
    {
        if (buffer.empty())
            return;

        while (numSamples > 0)
        {
            const auto run = std::min (numSamples, size() - writeIndex);
            auto* slots = buffer.data() + writeIndex;
            for (int i = 0; i < run; ++i)
            {
                const auto d = slots[i];
                const auto v = samples[i] - g * d;
                slots[i] = v;
                samples[i] = v * g + d;
            }
            writeIndex += run;
            if (writeIndex >= size())
                writeIndex = 0;
            samples += run;
            numSamples -= run;
        }
    }

    void setCoefficient (float newG) noexcept { g = newG; }
    float getCoefficient() const noexcept { return g; }

private:
    float g = 0.6f;
};

#pragma once

#include "Engine/AllpassDelay.h"

#include <algorithm>
#include <array>

// Four allpass stages per channel that smear transients before the tank. The two chains never
// mix: a signal on the left leaves on the left only.
class InputDiffusion
{
public:
    static constexpr int numStages = 4;
    static constexpr std::array<int, numStages> leftLengths { 149, 307, 439, 571 };
    static constexpr std::array<int, numStages> rightLengths { 163, 293, 461, 547 };

    // Sizes every allpass to its fixed length and fills it with zeros. Allocates.
    void prepare();
    void reset() noexcept;

    // Per block: `diffusionPercent` sets both the blend amount and the allpass coefficient.
    void setDiffusion (float diffusionPercent) noexcept;

    void process (float& xL, float& xR) noexcept
    {
        for (size_t k = 0; k < numStages; ++k)
        {
            const auto aL = left[k].process (xL);
            const auto aR = right[k].process (xR);
            xL = xL + (aL - xL) * amount;
            xR = xR + (aR - xR) * amount;
        }
    }

    // A run of samples in place, the same as sample by sample.
    // Each stage runs over the whole run before the next one: a stage's allpass state depends
    // only on its own input, so this equals the sample-by-sample order.
    void process (float* leftSamples, float* rightSamples, int numSamples) noexcept
    {
        while (numSamples > 0)
        {
            const auto count = std::min (numSamples, static_cast<int> (scratch.size()));
            for (size_t k = 0; k < numStages; ++k)
            {
                blend (left[k], leftSamples, count);
                blend (right[k], rightSamples, count);
            }
            leftSamples += count;
            rightSamples += count;
            numSamples -= count;
        }
    }

    float getCoefficient() const noexcept { return left[0].getCoefficient(); }
    size_t memoryBytes() const noexcept;

private:
    void blend (AllpassDelay& stage, float* samples, int count) noexcept
    {
        std::copy_n (samples, count, scratch.data());
        stage.process (scratch.data(), count);
        for (int n = 0; n < count; ++n)
            samples[n] = samples[n] + (scratch[static_cast<size_t> (n)] - samples[n]) * amount;
    }

    std::array<AllpassDelay, numStages> left, right;
    std::array<float, 256> scratch {};
    float amount = 0.7f;
};

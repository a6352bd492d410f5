/*
 * Sets up the two allpass chains and turns one diffusion percentage into the blend and coefficient
 * they share.
 */
#include "Engine/InputDiffusion.h"

void InputDiffusion::prepare()
{
    for (size_t k = 0; k < numStages; ++k)
    {
        left[k].prepare (leftLengths[k]);
        right[k].prepare (rightLengths[k]);
    }
}

void InputDiffusion::reset() noexcept
{
    for (auto& stage : left)
        stage.clear();
    for (auto& stage : right)
        stage.clear();
}

void InputDiffusion::setDiffusion (float diffusionPercent) noexcept
{
    amount = diffusionPercent * 0.01f;
    // 0 percent gives 0.4, 50 gives 0.56 and 100 gives 0.72; a magnitude below 1 keeps the allpass
    // feedback stable.
    const auto g = 0.4f + 0.32f * diffusionPercent / 100.0f;

    for (auto& stage : left)
        stage.setCoefficient (g);
    for (auto& stage : right)
        stage.setCoefficient (g);
}

size_t InputDiffusion::memoryBytes() const noexcept
{
    size_t samples = 0;
    for (size_t k = 0; k < numStages; ++k)
        samples += static_cast<size_t> (left[k].size() + right[k].size());
    return samples * sizeof (float);
}

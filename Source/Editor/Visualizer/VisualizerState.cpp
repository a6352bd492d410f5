#include "Editor/Visualizer/VisualizerState.h"

#include "Editor/Visualizer/VisualizerColours.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// smoothed × (1 − share) + target × share. In floats the approach stalls an ulp or two short of
// the target; a step that no longer moves the value lands on it, so a settled value equals its
// target (the trail count has a threshold at exactly 20).
float follow (float smoothed, float target, float share = 0.15f) noexcept
{
    const auto next = smoothed + share * (target - smoothed);
    return next == smoothed ? target : next;
}

// One step of at most 2π keeps a phase in [0, 2π) with a single subtraction.
float advancePhase (float phase, float step) noexcept
{
    phase += step;
    if (phase >= twoPi)
        phase -= twoPi;
    return phase;
}
} // namespace

VisualizerState::Status VisualizerState::statusFor (float epicPercent) noexcept
{
    if (epicPercent <= 0.0f)
        return { "BYPASSED (PURE REVERB)", VisualizerColours::statusGrey };
    if (epicPercent <= 50.0f)
        return { "WARM MODULATION & GLOW", VisualizerColours::cyan };
    return { "HYPERDRIVE (SHIMMER PORTAL)", VisualizerColours::hotPink };
}

void VisualizerState::tick (const Inputs& in) noexcept
{
    sizeSmoothed = follow (sizeSmoothed, in.sizePercent / 100.0f);
    decaySmoothed = follow (decaySmoothed, in.decaySec);
    diffusionSmoothed = follow (diffusionSmoothed, in.diffusionPercent / 100.0f);
    epicSmoothed = follow (epicSmoothed, in.epicPercent / 100.0f);
    levelSmoothed = follow (levelSmoothed, in.wetLevel, 0.3f);
    if (std::abs (levelSmoothed - levelForShading) > shadingStep)
        levelForShading = levelSmoothed;
    widthSmoothed = follow (widthSmoothed, in.widthPercent / 100.0f);
    modeIndex = in.mode;

    // The spin speeds up with the Epic Engine just smoothed above.
    spinPhase = advancePhase (spinPhase, (1.0f + 2.0f * epicSmoothed) * 0.015f * in.modRateHz);
    pulsePhase = advancePhase (pulsePhase, 0.08f);
}

int VisualizerState::trailCount() const noexcept { return std::clamp (1 + (int)(0.15f * decaySmoothed), 1, 5); }

float VisualizerState::trailAlpha (int j, int count) noexcept
{
    return j == 0 ? 1.0f : 0.45f * (1.0f - (float)j / (float)count);
}

float VisualizerState::widthOffset() const noexcept { return (widthSmoothed - 1.0f) * 35.0f; }

/*
 * Picks a parameter's host range once, at construction, and converts values between it and 0 to 1.
 */
#include "Clap/ClapParameterRange.h"

#include <cmath>

ClapParameterRange::ClapParameterRange (const juce::AudioProcessorParameter& parameter)
{
    if (! parameter.isDiscrete() && ! parameter.isBoolean())
        return;

    // A switch has two states whatever step count it reports.
    const auto steps = parameter.isBoolean() ? 2 : parameter.getNumSteps();
    jassert (steps >= 2);

    // Also holds in release builds, where jassert does nothing: a single step would make maximum
    // 0, and toNormalised() divides by it.
    if (steps < 2)
        return;

    stepped = true;
    maximum = (double)(steps - 1);
}

double ClapParameterRange::toHost (float normalised) const noexcept
{
    if (! stepped)
        return (double)normalised;

    // With 5 steps maximum is 4, so 0.6 becomes 2.4 and then step 2, which toNormalised() returns
    // as 0.5.
    return std::round (juce::jlimit (0.0, 1.0, (double)normalised) * maximum);
}

float ClapParameterRange::toNormalised (double hostValue) const noexcept
{
    const auto clamped = juce::jlimit (0.0, maximum, hostValue);

    if (! stepped)
        return (float)clamped;

    return (float)(std::round (clamped) / maximum);
}

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The values a CLAP host sees for one parameter. A discrete or boolean parameter is offered in its
// own steps, 0 to steps - 1 (a choice's index, a switch's 0 or 1), so that hosts draw a selector
// or a switch and never keep a value between steps; any other parameter is offered normalised,
// 0 to 1. The conversions run on the audio thread: they neither allocate nor lock.
class ClapParameterRange
{
public:
    explicit ClapParameterRange (const juce::AudioProcessorParameter& parameter);

    bool isStepped() const noexcept { return stepped; }

    // The host's range is 0 to this.
    double getMaximum() const noexcept { return maximum; }

    double toHost (float normalised) const noexcept;

    // Clamped to the range; a stepped value goes to the nearest step.
    float toNormalised (double hostValue) const noexcept;

private:
    bool stepped = false;
    double maximum = 1.0;
};

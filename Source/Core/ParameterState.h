#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ParameterState
{
// Replaces the parameter tree's state with `newState` (which clears the undo history). A
// parameter without an entry in `newState` keeps its current value; the framework alone would
// reset it to its default.
void replace (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree newState);
} // namespace ParameterState

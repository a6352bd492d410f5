#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ParameterState
{
// Replaces the parameter tree's state with `newState` (which clears the undo history). A
// parameter without an entry in `newState`, or whose entry holds no finite number, keeps its
// current value; the framework alone would reset the first to its default and take the second.
void replace (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree newState);
} // namespace ParameterState

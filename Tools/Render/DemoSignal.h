#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A short dry stereo signal for the demo render: drum-like hits, a tone burst and a click,
// followed by silence so the reverb tail can be heard.
namespace DemoSignal
{
juce::AudioBuffer<float> create (double sampleRate);
}

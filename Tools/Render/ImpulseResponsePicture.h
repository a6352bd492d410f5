#pragma once

#include "ImpulseResponseAnalysis.h"

#include <juce_graphics/juce_graphics.h>

// The picture of an impulse response: the decay curve of every octave band above, labelled with
// its T30, and a spectrogram of the response below. Drawn by the software renderer, so no
// display is needed.
class ImpulseResponsePicture
{
public:
    static constexpr int width = 800;
    static constexpr int height = 560;

    // `title` heads the picture (the settings, say).
    static juce::Image draw (const juce::AudioBuffer<float>& response, const ImpulseResponseAnalysis& analysis,
                             const juce::String& title);
};

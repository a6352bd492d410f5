/*
 * Builds a four-second stereo buffer by mixing decaying hits, a sine burst and a one-sample click
 * at fixed times, then scales the whole to a fixed peak.
 */
#include "DemoSignal.h"

#include <cmath>

juce::AudioBuffer<float> DemoSignal::create (double sampleRate)
{
    const auto length = static_cast<int> (sampleRate * 4.0);
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();

    // The fixed seed makes the noise repeatable. The hits share this generator, so reordering or
    // adding one changes the noise of those after it.
    juce::Random random (20261213);
    const auto twoPi = juce::MathConstants<double>::twoPi;

    auto addHit = [&] (double at, double pitchHz, double noiseAmount, float pan) {
        const auto start = static_cast<int> (at * sampleRate);
        const auto hitLength = static_cast<int> (0.35 * sampleRate);
        // Samples are added, not set, because hits overlap: the one at 1.00 s lasts until 1.35 s,
        // past the start of the next at 1.25 s.
        for (int i = 0; i < hitLength && start + i < length; ++i)
        {
            const auto t = i / sampleRate;
            // The pitch starts at 1.5 times pitchHz, 90 Hz for a 60 Hz hit, and soon settles near
            // pitchHz.
            const auto body = std::sin (twoPi * pitchHz * t * (1.0 + 0.5 * std::exp (-t * 40.0))) * std::exp (-t * 14.0);
            const auto snap = (random.nextDouble() * 2.0 - 1.0) * noiseAmount * std::exp (-t * 30.0);
            const auto x = static_cast<float> (0.6 * (body + snap));
            buffer.addSample (0, start + i, x * (1.0f - pan));
            buffer.addSample (1, start + i, x * (1.0f + pan));
        }
    };

    addHit (0.00, 60.0, 0.2, 0.0f);  // kick
    addHit (0.50, 190.0, 0.9, 0.2f); // snare
    addHit (1.00, 60.0, 0.2, 0.0f);
    addHit (1.25, 60.0, 0.2, 0.0f);
    addHit (1.50, 190.0, 0.9, -0.2f);

    // Tone burst: A4 with a short attack and release, slightly wider on the right.
    const auto toneStart = static_cast<int> (2.0 * sampleRate);
    const auto toneLength = static_cast<int> (0.6 * sampleRate);
    for (int i = 0; i < toneLength; ++i)
    {
        const auto t = i / sampleRate;
        // Rises over the first 10 ms and falls over the last 50 ms: at 0.575 s it is 0.5.
        const auto envelope = juce::jmin (1.0, t / 0.01) * juce::jmin (1.0, (0.6 - t) / 0.05);
        const auto x = static_cast<float> (0.4 * envelope * std::sin (twoPi * 440.0 * t));
        buffer.addSample (0, toneStart + i, x);
        buffer.addSample (1, toneStart + i, x * 0.8f);
    }

    // A single click shows the impulse response.
    buffer.setSample (0, static_cast<int> (3.0 * sampleRate), 0.8f);
    buffer.setSample (1, static_cast<int> (3.0 * sampleRate), 0.8f);

    // Leave headroom for the reverb: peak at -3 dBFS.
    buffer.applyGain (0.708f / buffer.getMagnitude (0, length));
    return buffer;
}

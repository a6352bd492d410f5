#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <optional>
#include <vector>

// Decay times of an impulse response in the manner of room acoustics measurements: each octave
// band from 125 Hz to 8 kHz, and the whole band, is squared, integrated backwards from the end
// (Schroeder's method), and straight lines fitted to the decay curve in dB give T30 (-5 to -35 dB,
// extended to 60 dB) and EDT (0 to -10 dB, extended to 60 dB).
//
// The channels' energies are summed, so a stereo response gives one curve per band. Time runs
// from the onset of the response (the first sample within 20 dB of its peak), not from sample 0,
// so a predelay does not stretch the early decay.
class ImpulseResponseAnalysis
{
public:
    static constexpr std::array<double, 7> octaveCentresHz { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };

    // A fit is made only where the decay curve, at the lower end of the fit, still holds ten times
    // what the response's last 10 ms would add if they went on unchanged to the end: there the
    // curve shows the decay, not a floor, a tail that never dies or the end of the recording.
    static constexpr double floorMarginDb = 10.0;

    // Curve points are mean energies over windows of this length.
    static constexpr double curveStepSeconds = 0.01;

    struct Band
    {
        double centreHz = 0.0;          // 0 for the whole band
        std::optional<double> t30, edt; // seconds; empty where the band does not fall far enough
        std::vector<float> decayDb;     // Schroeder curve in dB re its start, one point per step
    };

    // Throws std::invalid_argument for an empty response or a sample rate that is not positive.
    ImpulseResponseAnalysis (const juce::AudioBuffer<float>& response, double sampleRate);

    const Band& getBroadband() const noexcept { return broadband; }

    // Only the bands whose upper edge lies below the Nyquist frequency.
    const std::vector<Band>& getOctaveBands() const noexcept { return octaveBands; }

    double getSampleRate() const noexcept { return rate; }
    int getOnsetSample() const noexcept { return onset; }

private:
    Band analyseBand (const juce::AudioBuffer<float>& response, double centreHz) const;

    double rate = 0.0;
    int onset = 0;
    Band broadband;
    std::vector<Band> octaveBands;
};

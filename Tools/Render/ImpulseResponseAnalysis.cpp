#include "ImpulseResponseAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace
{
// One second-order section, transposed direct form II, in double precision: a band 120 dB down
// must still come out of the filter cleanly.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    static Biquad make (double frequency, double sampleRate, double q, bool highPass)
    {
        const auto w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
        const auto cosW = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        const auto a0 = 1.0 + alpha;
        Biquad f;
        f.b0 = (highPass ? (1.0 + cosW) : (1.0 - cosW)) / 2.0 / a0;
        f.b1 = (highPass ? -(1.0 + cosW) : (1.0 - cosW)) / a0;
        f.b2 = f.b0;
        f.a1 = -2.0 * cosW / a0;
        f.a2 = (1.0 - alpha) / a0;
        return f;
    }

    double process (double x) noexcept
    {
        const auto y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// Sixth-order Butterworth high-pass at the lower band edge and low-pass at the upper one: the
// octave band with skirts of 36 dB per octave.
std::vector<Biquad> octaveFilter (double centreHz, double sampleRate)
{
    constexpr double butterworthQs[] { 0.51763809, 0.70710678, 1.93185165 };
    const auto edge = std::sqrt (2.0);
    std::vector<Biquad> sections;
    for (const auto q : butterworthQs)
    {
        sections.push_back (Biquad::make (centreHz / edge, sampleRate, q, true));
        sections.push_back (Biquad::make (centreHz * edge, sampleRate, q, false));
    }
    return sections;
}

double toDb (double ratio) noexcept
{
    return ratio > 0.0 ? 10.0 * std::log10 (ratio) : -std::numeric_limits<double>::infinity();
}

// Decay time from a straight line fitted to the Schroeder curve between two levels, extended to
// 60 dB; empty when the curve never reaches the lower level, or reaches it only through the floor
// (the energy per sample at the end) or the end of the response.
std::optional<double> fitDecay (const std::vector<double>& remaining, double sampleRate, double fromDb, double toDb,
                                double floorEnergy)
{
    const auto total = remaining.front();
    const auto below = [&] (double db) {
        const auto limit = total * std::pow (10.0, db / 10.0);
        return std::find_if (remaining.begin(), remaining.end(), [limit] (double e) { return e <= limit; });
    };
    const auto first = below (fromDb), last = below (toDb);
    if (last == remaining.end() || last - first < 2)
        return {};
    const auto left = static_cast<double> (remaining.end() - last);
    if (*last < std::pow (10.0, ImpulseResponseAnalysis::floorMarginDb / 10.0) * floorEnergy * left)
        return {};

    // Least squares over the samples in the range; long ranges are thinned out evenly.
    const auto from = first - remaining.begin(), to = last - remaining.begin();
    const auto stride = std::max<std::ptrdiff_t> (1, (to - from) / 50000);
    double n = 0.0, sumT = 0.0, sumY = 0.0, sumTT = 0.0, sumTY = 0.0;
    for (auto i = from; i <= to; i += stride)
    {
        const auto e = remaining[static_cast<size_t> (i)];
        if (e <= 0.0)
            break;
        const auto t = static_cast<double> (i) / sampleRate;
        const auto y = 10.0 * std::log10 (e / total);
        n += 1.0;
        sumT += t;
        sumY += y;
        sumTT += t * t;
        sumTY += t * y;
    }

    const auto denominator = n * sumTT - sumT * sumT;
    if (n < 2.0 || denominator <= 0.0)
        return {};
    const auto slope = (n * sumTY - sumT * sumY) / denominator; // dB per second
    if (! (slope < 0.0))
        return {};
    return -60.0 / slope;
}
} // namespace

ImpulseResponseAnalysis::ImpulseResponseAnalysis (const juce::AudioBuffer<float>& response, double sampleRate)
    : rate (sampleRate)
{
    if (response.getNumChannels() == 0 || response.getNumSamples() == 0)
        throw std::invalid_argument ("the impulse response is empty");
    if (! (sampleRate > 0.0))
        throw std::invalid_argument ("the sample rate must be positive");

    std::vector<double> energy (static_cast<size_t> (response.getNumSamples()), 0.0);
    for (int ch = 0; ch < response.getNumChannels(); ++ch)
        for (int n = 0; n < response.getNumSamples(); ++n)
            energy[static_cast<size_t> (n)] += juce::square (static_cast<double> (response.getSample (ch, n)));
    const auto peak = *std::max_element (energy.begin(), energy.end());
    onset = static_cast<int> (std::find_if (energy.begin(), energy.end(), [peak] (double e) { return e >= 0.01 * peak; })
                              - energy.begin());

    broadband = analyseBand (response, 0.0);
    for (const auto centre : octaveCentresHz)
        if (centre * std::sqrt (2.0) < 0.45 * sampleRate)
            octaveBands.push_back (analyseBand (response, centre));
}

ImpulseResponseAnalysis::Band ImpulseResponseAnalysis::analyseBand (const juce::AudioBuffer<float>& response,
                                                                    double centreHz) const
{
    Band band;
    band.centreHz = centreHz;

    // Energy from the onset on, summed over the channels. The filters run from sample 0, so they
    // have settled into the response by the onset.
    const auto length = response.getNumSamples() - onset;
    std::vector<double> remaining (static_cast<size_t> (length), 0.0);
    for (int ch = 0; ch < response.getNumChannels(); ++ch)
    {
        auto sections = centreHz > 0.0 ? octaveFilter (centreHz, rate) : std::vector<Biquad>();
        const auto* samples = response.getReadPointer (ch);
        for (int n = 0; n < response.getNumSamples(); ++n)
        {
            auto x = static_cast<double> (samples[n]);
            for (auto& section : sections)
                x = section.process (x);
            if (n >= onset)
                remaining[static_cast<size_t> (n - onset)] += x * x;
        }
    }

    // The energy per sample at the end: the floor against which the fits are judged.
    const auto step = std::max (1, juce::roundToInt (curveStepSeconds * rate));
    const auto lastWindow = std::min (length, step);
    const auto floorEnergy = std::accumulate (remaining.end() - lastWindow, remaining.end(), 0.0) / lastWindow;

    // Schroeder's backward integration: what is left of the energy from each sample on.
    double sum = 0.0;
    for (auto i = remaining.rbegin(); i != remaining.rend(); ++i)
        sum = *i += sum;

    if (remaining.front() <= 0.0)
        return band;

    for (int start = 0; start < length; start += step)
        band.decayDb.push_back (
            static_cast<float> (std::max (-300.0, toDb (remaining[static_cast<size_t> (start)] / remaining.front()))));

    band.t30 = fitDecay (remaining, rate, -5.0, -35.0, floorEnergy);
    band.edt = fitDecay (remaining, rate, 0.0, -10.0, floorEnergy);
    return band;
}

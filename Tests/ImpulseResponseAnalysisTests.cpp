// The renderer's decay-time analysis, on synthetic responses whose decay is known, and the
// impulse response the renderer gives it.
#include "ImpulseResponseAnalysis.h"
#include "OfflineRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

// White noise that decays by 60 dB in `decaySeconds` after `delaySeconds` of silence, and then
// sits at `floorDb` below its start (no floor when it is 0). The analysis sums the channels'
// energies, so eight independent channels hold the random spread of a narrow band's decay curve
// well inside the tolerances.
juce::AudioBuffer<float> decayingNoise (double decaySeconds, double lengthSeconds, double delaySeconds = 0.05,
                                        double floorDb = 0.0)
{
    const auto delay = static_cast<int> (delaySeconds * sampleRate);
    juce::AudioBuffer<float> response (8, delay + static_cast<int> (lengthSeconds * sampleRate));
    response.clear();
    juce::Random random (42);
    const auto floorGain = floorDb < 0.0 ? std::pow (10.0, floorDb / 20.0) : 0.0;
    for (int n = 0; n < response.getNumSamples() - delay; ++n)
    {
        const auto gain = std::max (std::pow (10.0, -3.0 * n / sampleRate / decaySeconds), floorGain);
        for (int ch = 0; ch < response.getNumChannels(); ++ch)
            response.setSample (ch, delay + n, static_cast<float> (gain * (2.0 * random.nextDouble() - 1.0)));
    }
    return response;
}
} // namespace

TEST (ImpulseResponseAnalysis, FindsTheDecayTimeOfAnExponentialDecayInEveryBand)
{
    for (const auto decay : { 0.8, 2.5, 9.0 })
    {
        const ImpulseResponseAnalysis analysis (decayingNoise (decay, decay * 80.0 / 60.0), sampleRate);
        ASSERT_EQ (analysis.getOctaveBands().size(), ImpulseResponseAnalysis::octaveCentresHz.size());
        EXPECT_EQ (analysis.getOnsetSample(), static_cast<int> (0.05 * sampleRate));

        auto bands = analysis.getOctaveBands();
        bands.push_back (analysis.getBroadband());
        for (const auto& band : bands)
        {
            ASSERT_TRUE (band.t30.has_value()) << decay << " s at " << band.centreHz << " Hz";
            EXPECT_NEAR (*band.t30, decay, 0.02 * decay) << decay << " s at " << band.centreHz << " Hz";
            ASSERT_TRUE (band.edt.has_value()) << decay << " s at " << band.centreHz << " Hz";
            // The first 10 dB hold too little of the noise for a tighter bound.
            EXPECT_NEAR (*band.edt, decay, 0.1 * decay) << decay << " s at " << band.centreHz << " Hz";
            EXPECT_NEAR (band.decayDb[static_cast<size_t> (decay / 2.0 / ImpulseResponseAnalysis::curveStepSeconds)], -30.0,
                         1.5)
                << decay << " s at " << band.centreHz << " Hz";
        }
    }
}

TEST (ImpulseResponseAnalysis, GivesNoFigureWhereTheResponseDoesNotFallFarEnough)
{
    struct Case
    {
        const char* what;
        double floorDb;
        bool t30, edt;
    };

    for (const auto c : { Case { "floor at -40 dB", -40.0, false, true }, Case { "floor at -15 dB", -15.0, false, false },
                          Case { "floor at -80 dB", -80.0, true, true } })
    {
        const ImpulseResponseAnalysis analysis (decayingNoise (1.0, 4.0, 0.0, c.floorDb), sampleRate);
        for (const auto& band : { analysis.getBroadband(), analysis.getOctaveBands()[3] })
        {
            EXPECT_EQ (band.t30.has_value(), c.t30) << c.what << ", " << band.centreHz << " Hz";
            EXPECT_EQ (band.edt.has_value(), c.edt) << c.what << ", " << band.centreHz << " Hz";
        }
    }

    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    const ImpulseResponseAnalysis silent (silence, sampleRate);
    EXPECT_FALSE (silent.getBroadband().t30.has_value());
    EXPECT_FALSE (silent.getBroadband().edt.has_value());

    EXPECT_THROW (ImpulseResponseAnalysis (juce::AudioBuffer<float>(), sampleRate), std::invalid_argument);
    EXPECT_THROW (ImpulseResponseAnalysis (silence, 0.0), std::invalid_argument);
}

TEST (ImpulseResponseAnalysis, LeavesOutBandsAboveTheNyquistFrequency)
{
    const ImpulseResponseAnalysis analysis (decayingNoise (0.5, 1.0), 22050.0);
    ASSERT_FALSE (analysis.getOctaveBands().empty());
    EXPECT_EQ (analysis.getOctaveBands().back().centreHz, 4000.0);
}

namespace
{
double energyDb (const juce::AudioBuffer<float>& audio, int start, int length)
{
    double sum = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int n = start; n < start + length; ++n)
            sum += static_cast<double> (audio.getSample (ch, n)) * audio.getSample (ch, n);
    return 10.0 * std::log10 (sum / audio.getNumChannels());
}
} // namespace

// The processor fades in over its first 50 ms after preparing; an impulse inside that fade comes
// out tens of dB too quiet. The response must have the level an impulse long after it gets, and
// start at the impulse.
TEST (RenderedImpulseResponse, HasTheLevelOfTheSettingsAndStartsAtTheImpulse)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, double>> settings;
    };

    const Case cases[] = {
        { "wet only", { { "wetDry", 100.0 } } },
        { "mixed, gains", { { "wetDry", 40.0 }, { "inputGainDb", -6.0 }, { "outputGainDb", 4.0 } } },
    };

    constexpr double seconds = 3.0;
    const auto later = static_cast<int> (0.5 * sampleRate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto settle = [&c] (OfflineRenderer& renderer) {
            renderer.loadPreset ("Factory/Init Space");
            for (const auto& [id, value] : c.settings)
                renderer.setParameter (id, value);
        };

        OfflineRenderer impulse;
        settle (impulse);
        const auto response = impulse.renderImpulse (sampleRate, 512, seconds, -120.0).audio;
        const auto length = response.getNumSamples();
        ASSERT_GT (length, 0);

        // The same impulse half a second after preparing, well clear of the fade.
        juce::AudioBuffer<float> input (2, later + length);
        input.clear();
        input.setSample (0, later, 1.0f);
        input.setSample (1, later, 1.0f);
        OfflineRenderer reference;
        settle (reference);
        const auto expected = reference.render (input, sampleRate, 512, 0.0).audio;

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (response.getSample (ch, 0), expected.getSample (ch, later), 1.0e-6f);
        EXPECT_NEAR (energyDb (response, 0, length), energyDb (expected, later, length), 0.2);
    }

    // No dry path: the unit impulse itself, unscaled, on the first sample.
    OfflineRenderer dry;
    dry.setParameter ("wetDry", 0.0);
    const auto unit = dry.renderImpulse (sampleRate, 512, seconds, -120.0).audio;
    EXPECT_EQ (unit.getSample (0, 0), 1.0f);
    EXPECT_EQ (unit.getSample (1, 0), 1.0f);
    EXPECT_EQ (unit.getMagnitude (1, unit.getNumSamples() - 1), 0.0f);
}

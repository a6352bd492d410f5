// The real processor under hostile conditions: every sample rate and block size a host may use,
// every parameter automated at random every block, and input that no musician would send.
#include "ProcessorHarness.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
const double sampleRates[] = { 8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 384000 };

// 0 stands for a block size that changes every block.
const int blockSizes[] = { 1, 2, 3, 17, 64, 511, 512, 4096, 16384, 0 };

enum class Input
{
    loudNoise,
    silence,
    dc,
    square,
    nonFiniteBursts
};

float inputSample (Input kind, long n, double rate, juce::Random& random)
{
    switch (kind)
    {
        case Input::loudNoise:
            return (random.nextFloat() * 2.0f - 1.0f) * 8.0f; // 18 dB over full scale
        case Input::silence:
            return 0.0f;
        case Input::dc:
            return 1.0f;
        case Input::square:
            return std::fmod (static_cast<double> (n) * 110.0 / rate, 1.0) < 0.5 ? 1.0f : -1.0f;
        case Input::nonFiniteBursts:
            switch ((n / 64) % 4)
            {
                case 0:
                    return std::numeric_limits<float>::quiet_NaN();
                case 1:
                    return std::numeric_limits<float>::infinity();
                case 2:
                    return -std::numeric_limits<float>::infinity();
                default:
                    return random.nextFloat() - 0.5f;
            }
    }
    return 0.0f;
}

// The bound: tank lines hold tanh values in (-1, 1), so the tank's output cannot exceed 7.1 (its
// taps pass an allpass of gain sum at most 1 + 2 * 0.85 and a one-pole, then fixed mixes). Each
// tone filter output is held below ToneFilters::runawayLimit (64) even when automation drives a
// section unstable, and width adds at most 1.5 times the side: |wet| <= 64 + 1.5 * 64 = 160. The
// frame then gives |out| <= gOut * (gIn * |x| + 160) with gIn, gOut <= 10^(12/20).
constexpr float maxGain = 3.9810717f;
constexpr float wetBound = 160.0f;

float outputBound (float inputPeak) { return maxGain * (maxGain * inputPeak + wetBound); }

struct Checker
{
    long nonFinite = 0, subnormal = 0, outOfBounds = 0;
    float largest = 0.0f;

    void check (const float* samples, int n, float bound)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto x = samples[i];
            nonFinite += std::isfinite (x) ? 0 : 1;
            subnormal += std::fpclassify (x) == FP_SUBNORMAL ? 1 : 0;
            outOfBounds += std::abs (x) <= bound ? 0 : 1;
            largest = std::max (largest, std::abs (x));
        }
    }
};
} // namespace

TEST (Stress, AnyRateBlockSizeAutomationAndInputStaysFiniteBoundedAndAllocationFree)
{
    juce::Random random (20261213);
    float largestWet = 0.0f;

    for (const auto rate : sampleRates)
    {
        for (const auto blockSize : blockSizes)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (blockSize));

            NimbaraAudioProcessor processor;
            processor.prepareToPlay (rate, 512); // hosts may send larger blocks than announced
            auto& params = processor.getParameters();

            juce::AudioBuffer<float> buffer (2, 16384);
            juce::MidiBuffer midi;
            Checker checker;
            long n = 0, allocations = 0;
            const auto total = static_cast<long> (rate * 0.3);

            while (n < total)
            {
                const auto size = blockSize > 0 ? blockSize : 1 + random.nextInt (2000);
                const auto kind = static_cast<Input> ((n * 5 / total) % 5);

                for (auto* p : params)
                    p->setValueNotifyingHost (random.nextFloat());
                params[15]->setValueNotifyingHost (random.nextInt (8) == 0 ? 1.0f : 0.0f); // bypass now and then

                float inputPeak = 0.0f;
                for (int i = 0; i < size; ++i, ++n)
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const auto x = inputSample (kind, n, rate, random);
                        buffer.setSample (ch, i, x);
                        inputPeak = std::isfinite (x) ? std::max (inputPeak, std::abs (x)) : inputPeak;
                    }

                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, size);
                const auto bypassed = params[15]->getValue() >= 0.5f;
                {
                    const CountAllocations counter;
                    processor.processBlock (block, midi);
                    allocations += counter.count();
                }

                if (! bypassed)
                {
                    checker.check (block.getReadPointer (0), size, outputBound (inputPeak));
                    checker.check (block.getReadPointer (1), size, outputBound (inputPeak));
                    largestWet = std::max (largestWet, processor.wetLevel.load());
                }
            }

            EXPECT_EQ (checker.nonFinite, 0);
            EXPECT_EQ (checker.subnormal, 0);
            EXPECT_EQ (checker.outOfBounds, 0) << "largest " << checker.largest;
            EXPECT_EQ (allocations, 0);
        }
    }

    EXPECT_LT (largestWet, wetBound);
    std::cout << "largest wet level seen: " << largestWet << "\n";
}

TEST (Stress, TailDecaysToExactSilenceAtEpicEngineZero)
{
    // At the shortest decay the slowest network, Room (whose fixed drive of 1.05 lifts its loop
    // gains), still loses about 11 dB per second, so 120 s cover the ~760 dB from full scale to
    // below the smallest normal float, which flushes to exact zero.
    for (const auto mode : { 0.0f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (mode);
        ProcessorHarness h (48000.0, 512);
        h.set ("mode", mode);
        h.set ("epicEngine", 0.0f);
        h.set ("decaySec", 0.5f);
        h.set ("wetDry", 100.0f);

        std::vector<float> l (48000), r (48000);
        juce::Random random (3);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = random.nextFloat() * 2.0f - 1.0f;
        h.process (l, r);

        double silentFrom = -1.0;
        for (int second = 0; second < 120 && silentFrom < 0.0; ++second)
        {
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            h.process (l, r);
            const auto silent = std::all_of (l.begin(), l.end(), [] (float x) { return x == 0.0f; })
                                && std::all_of (r.begin(), r.end(), [] (float x) { return x == 0.0f; });
            if (silent)
                silentFrom = second;
        }

        EXPECT_GE (silentFrom, 0.0) << "still ringing after 120 s";
        std::cout << "mode " << mode << ": exact silence within " << silentFrom + 1 << " s\n";
    }
}

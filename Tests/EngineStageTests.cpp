// Input diffusion, shimmer voice, tone filters and width, each on its own.
#include "Engine/InputDiffusion.h"
#include "Engine/ShimmerVoice.h"
#include "Engine/ToneFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

//==============================================================================
struct DiffusionImpulseCase
{
    float diffusion;
    float directGain; // output at the impulse's own sample
    int firstEcho;    // first later sample that is not 0
};

// The fixture holds no state: each row builds and prepares its own InputDiffusion, so no stored
// sample passes from one case to the next.
class InputDiffusionImpulse : public testing::TestWithParam<DiffusionImpulseCase>
{
};

TEST_P (InputDiffusionImpulse, LeftImpulseStaysLeftWithExpectedDirectPathAndEcho)
{
    const auto c = GetParam();
    InputDiffusion diffusion;
    diffusion.prepare();
    diffusion.setDiffusion (c.diffusion);

    std::vector<float> left, right;
    for (int n = 0; n < 2000; ++n)
    {
        // process works in place, so both inputs are set afresh for each sample; only sample 0 of
        // the left channel carries the impulse.
        float xL = n == 0 ? 1.0f : 0.0f, xR = 0.0f;
        diffusion.process (xL, xR);
        left.push_back (xL);
        right.push_back (xR);
    }

    EXPECT_FLOAT_EQ (left[0], c.directGain);
    // -1 stands for no echo. At zero diffusion it must survive the whole scan, so samples 1 to
    // 1999 have to be exactly 0, not just small.
    int firstEcho = -1;
    for (int n = 1; n < static_cast<int> (left.size()) && firstEcho < 0; ++n)
        if (left[static_cast<size_t> (n)] != 0.0f)
            firstEcho = n;
    EXPECT_EQ (firstEcho, c.firstEcho);

    for (auto r : right)
        ASSERT_EQ (r, 0.0f) << "the chains must never mix";
}

// At 0 the impulse comes out untouched. At 100 the direct path is 0.72 to the fourth power, about
// 0.269, and the first echo arrives 149 samples later.
INSTANTIATE_TEST_SUITE_P (Engine, InputDiffusionImpulse,
                          testing::Values (DiffusionImpulseCase { 0.0f, 1.0f, -1 },
                                           DiffusionImpulseCase { 100.0f, 0.72f * 0.72f * 0.72f * 0.72f, 149 }));

TEST (InputDiffusion, ZeroDiffusionKeepsFeedingTheAllpasses)
{
    InputDiffusion diffusion;
    diffusion.prepare();
    diffusion.setDiffusion (0.0f);
    // The impulse goes in while the diffusion is 0, when the output is just the input.
    float xL = 1.0f, xR = 0.0f;
    diffusion.process (xL, xR);

    // Raising the diffusion reveals what the allpasses stored meanwhile.
    diffusion.setDiffusion (100.0f);
    bool heard = false;
    // The range runs past sample 149, where the first echo appears at full diffusion.
    for (int n = 1; n < 200; ++n)
    {
        // Without this reset the previous output would be fed back as input. With silence going
        // in, anything heard can only come from what was stored earlier.
        xL = 0.0f;
        xR = 0.0f;
        diffusion.process (xL, xR);
        heard = heard || xL != 0.0f;
    }
    EXPECT_TRUE (heard);
}

//==============================================================================
TEST (ShimmerVoice, PassesInputThroughBeforePrepare)
{
    ShimmerVoice voice;
    EXPECT_EQ (voice.process (0.37f), 0.37f);
    EXPECT_EQ (voice.process (-2.0f), -2.0f);
}

TEST (ShimmerVoice, SettlesOnAConstantInput)
{
    ShimmerVoice voice;
    voice.prepare (44100.0);
    // 1764 samples are 40 ms at 44.1 kHz, and the buffer holds two such windows, 3528 samples.
    EXPECT_FLOAT_EQ (voice.getWindowSize(), 1764.0f);
    EXPECT_EQ (voice.getBuffer().size(), 2 * 1764);

    float out = 0.0f;
    // 7056 samples are twice the buffer's length, so the starting silence has been overwritten
    // before the last output is checked.
    for (int n = 0; n < 4 * 1764; ++n)
        out = voice.process (0.5f);
    EXPECT_NEAR (out, 0.5f, 1.0e-6f);
}

TEST (ShimmerVoice, ClearKeepsThePhases)
{
    ShimmerVoice voice;
    voice.prepare (48000.0);
    for (int n = 0; n < 100; ++n)
        voice.process (1.0f);
    const auto a = voice.getPhaseA(), b = voice.getPhaseB();

    voice.clear();
    // Phases and the smoothed value are read before the next process call, which would move them
    // on. The final zero in, zero out shows that no earlier audio is left in the buffer.
    EXPECT_EQ (voice.getPhaseA(), a);
    EXPECT_EQ (voice.getPhaseB(), b);
    EXPECT_EQ (voice.getSmoothed(), 0.0f);
    EXPECT_EQ (voice.process (0.0f), 0.0f);
}

// Three pairs get the same input: one voice at a time as the reference, processPair, and steps
// planned ahead for runPair. Results are compared with exact equality, so a change that only
// alters rounding in one of the paths fails here.
TEST (ShimmerVoice, PairRunsExactlyAsTwoSeparateVoices)
{
    ShimmerVoice pairA, pairB, plannedA, plannedB, aloneA, aloneB;
    for (auto* v : { &pairA, &pairB, &plannedA, &plannedB, &aloneA, &aloneB })
        v->prepare (48000.0);

    // 37 does not divide 5000, so the clear falls inside a plan: the plan made at sample 4995 has
    // used five steps when voice A is cleared, and its remaining steps must still give the right
    // output.
    std::array<ShimmerVoice::Step, 37> steps;
    int planned = 0;
    for (int n = 0; n < 10000; ++n)
    {
        // Clearing one voice alone leaves the pair in step (phases and write position agree).
        if (n == 5000)
            for (auto* v : { &pairA, &plannedA, &aloneA })
                v->clear();

        // A new plan is made just as the last one runs out, which keeps the planned index below
        // 37.
        if (n % static_cast<int> (steps.size()) == 0)
        {
            ASSERT_TRUE (ShimmerVoice::planPair (plannedA, plannedB, steps.data(), static_cast<int> (steps.size())));
            planned = 0;
        }

        // The two voices get different signals, so swapped or mixed outputs would show.
        const auto xa = std::sin (0.001f * static_cast<float> (n)), xb = std::cos (0.0037f * static_cast<float> (n));
        const auto expectedA = aloneA.process (xa), expectedB = aloneB.process (xb);

        float ya, yb;
        ShimmerVoice::processPair (pairA, pairB, xa, xb, ya, yb);
        ASSERT_EQ (ya, expectedA) << n;
        ASSERT_EQ (yb, expectedB) << n;

        ShimmerVoice::runPair (plannedA, plannedB, steps[static_cast<size_t> (planned++)], xa, xb, ya, yb);
        ASSERT_EQ (ya, expectedA) << n;
        ASSERT_EQ (yb, expectedB) << n;
    }
}

//==============================================================================
struct CornerCase
{
    int mode;
    float lowCutHz;
    float expectedHz;
};

class HighPassCorner : public testing::TestWithParam<CornerCase>
{
};

TEST_P (HighPassCorner, RoomLiftsTheLowCutToAtMost800Hz)
{
    const auto c = GetParam();
    EXPECT_FLOAT_EQ (ToneFilters::highPassCorner (c.mode, c.lowCutHz), c.expectedHz);
}

// Mode 0 multiplies by 1.2 and then caps: 700 gives 840, held to 800, while 120 gives 144. Modes 1
// and 2 leave the value alone, even 1000, which is above that cap.
INSTANTIATE_TEST_SUITE_P (Engine, HighPassCorner,
                          testing::Values (CornerCase { 0, 700.0f, 800.0f }, CornerCase { 0, 120.0f, 144.0f },
                                           CornerCase { 0, 413.3f, 495.96f }, CornerCase { 1, 700.0f, 700.0f },
                                           CornerCase { 2, 1000.0f, 1000.0f }));

struct WidthCase
{
    int mode;
    float widthPercent;
    float sideGain;
};

class StereoWidth : public testing::TestWithParam<WidthCase>
{
};

TEST_P (StereoWidth, ScalesTheSideSignal)
{
    const auto c = GetParam();
    ToneFilters filters;
    filters.prepare (48000.0);
    // Corners at the ends of the band, so a DC pair passes at unity after the filters settle.
    filters.update (c.mode, 20.0f, 20000.0f, c.widthPercent);
    EXPECT_FLOAT_EQ (filters.getSideGain(), c.sideGain);

    float wetL = 0.0f, wetR = 0.0f;
    for (int n = 0; n < 20; ++n)
        filters.process (0.8f, 0.2f, wetL, wetR);

    // Whatever the filters made of the pair, the width acts on its mid and side.
    const auto mid = (wetL + wetR) * 0.5f;
    // With no side signal both outputs are the mid itself, so they must be equal to the bit.
    if (c.sideGain == 0.0f)
    {
        EXPECT_EQ (wetL, wetR);
    }
    EXPECT_NEAR (wetL - mid, -(wetR - mid), 1.0e-7f);
}

INSTANTIATE_TEST_SUITE_P (Engine, StereoWidth,
                          testing::Values (WidthCase { 1, 0.0f, 0.0f }, WidthCase { 0, 0.0f, 0.0f },
                                           WidthCase { 1, 100.0f, 1.0f }, WidthCase { 0, 100.0f, 0.82f },
                                           WidthCase { 0, 150.0f, 1.23f }, WidthCase { 2, 150.0f, 1.5f }));

TEST (ToneFilters, SideGainIsAppliedToTheFilteredPair)
{
    // Compare a width of 0.82 (Room at 100 %) with the plain pair (Hall at 100 %).
    ToneFilters room, hall;
    room.prepare (48000.0);
    hall.prepare (48000.0);
    room.update (0, 100.0f, 15000.0f, 100.0f);
    hall.update (1, 120.0f, 15000.0f, 100.0f); // same high-pass corner as Room's 1.2 × 100

    for (int n = 0; n < 200; ++n)
    {
        const auto x = std::sin (0.05f * static_cast<float> (n));
        float rL, rR, hL, hR;
        // The right input is -0.5 times the left, which leaves both a mid (0.25x) and a side
        // (0.75x) to compare.
        room.process (x, -0.5f * x, rL, rR);
        hall.process (x, -0.5f * x, hL, hR);
        // The sum has no side part and must match whatever the width; the difference carries the
        // side gain alone.
        ASSERT_FLOAT_EQ (rL + rR, hL + hR);
        ASSERT_NEAR (rL - rR, 0.82f * (hL - hR), 1.0e-6f);
    }
}

TEST (ToneFilters, CornersStayBelowHalfTheSampleRate)
{
    ToneFilters filters;
    filters.prepare (22050.0);
    filters.update (1, 413.3f, 17324.0f, 100.0f);
    // The 17324 Hz asked for lies above half the sample rate, 11025 Hz, so it is held to 10804.5
    // Hz.
    EXPECT_FLOAT_EQ (filters.getLowPassCorner(), 0.49f * 22050.0f);

    float wetL = 0.0f, wetR = 0.0f, peak = 0.0f;
    for (int n = 0; n < 22050; ++n)
    {
        // Repeatable noise from -1 to just under 1. The product peaks near 175 million, well
        // within an int.
        const auto x = (n * 7919 % 2003) / 1001.5f - 1.0f;
        EXPECT_FALSE (filters.process (x, -x, wetL, wetR));
        peak = std::max ({ peak, std::abs (wetL), std::abs (wetR) });
    }
    // An unstable filter would grow far beyond this bound over one second of input.
    EXPECT_LT (peak, 4.0f);
}

TEST (ToneFilters, ButterworthCornersAreMinus3dB)
{
    const auto hp = ToneFilters::highPass (1000.0f, 48000.0f);
    const auto lp = ToneFilters::lowPass (1000.0f, 48000.0f);
    auto magnitude = [] (const ToneFilters::Coefficients& c, double w) {
        // z here is one sample of delay, e^(-jw), so the coefficients multiply its powers
        // directly, with a leading denominator term of 1.
        const std::complex<double> z = std::polar (1.0, -w);
        const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
        return std::abs ((b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z));
    };
    const auto w = 2.0 * 3.14159265358979 * 1000.0 / 48000.0;
    // The square root of 0.5 is -3 dB. The two checks after these take each filter's passband end:
    // 0 for the low-pass, half the sample rate for the high-pass.
    EXPECT_NEAR (magnitude (hp, w), std::sqrt (0.5), 1.0e-4);
    EXPECT_NEAR (magnitude (lp, w), std::sqrt (0.5), 1.0e-4);
    EXPECT_NEAR (magnitude (lp, 0.0), 1.0, 1.0e-5);
    EXPECT_NEAR (magnitude (hp, 3.14159265358979), 1.0, 1.0e-5);
}

struct NonFiniteCase
{
    float left, right;
};

class ToneFiltersNonFinite : public testing::TestWithParam<NonFiniteCase>
{
};

TEST_P (ToneFiltersNonFinite, GivesZeroForThatSampleAndRecovers)
{
    const auto c = GetParam();
    ToneFilters filters;
    filters.prepare (48000.0);
    filters.update (1, 100.0f, 10000.0f, 100.0f);

    float wetL = 0.0f, wetR = 0.0f;
    // Running first gives the filters a non-zero state, so recovery is tested in mid-signal.
    for (int n = 0; n < 50; ++n)
        filters.process (0.3f, -0.3f, wetL, wetR);

    // The return value reports non-finite input, and one bad channel is enough to raise it.
    EXPECT_TRUE (filters.process (c.left, c.right, wetL, wetR));
    EXPECT_TRUE (std::isfinite (wetL) && std::isfinite (wetR));

    for (int n = 0; n < 50; ++n)
    {
        // The very next sample must already be normal. A NaN kept in a recursive filter's state
        // would feed back into every later output.
        ASSERT_FALSE (filters.process (0.3f, -0.3f, wetL, wetR));
        ASSERT_TRUE (std::isfinite (wetL) && std::isfinite (wetR));
    }
}

constexpr auto infinity = std::numeric_limits<float>::infinity();
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P (Engine, ToneFiltersNonFinite,
                          testing::Values (NonFiniteCase { notANumber, 0.1f }, NonFiniteCase { 0.1f, -infinity },
                                           NonFiniteCase { infinity, notANumber }));

TEST (ToneFilters, RunEqualsSampleBySampleThroughNonFiniteInput)
{
    ToneFilters run, single;
    for (auto* f : { &run, &single })
    {
        f->prepare (44100.0);
        // Mode 0 at 130 % gives a side gain of 1.066, so the width step takes part in the
        // comparison too.
        f->update (0, 300.0f, 9000.0f, 130.0f);
    }

    std::vector<float> left (600), right (600);
    for (size_t n = 0; n < left.size(); ++n)
    {
        left[n] = std::sin (0.01f * static_cast<float> (n));
        right[n] = std::cos (0.023f * static_cast<float> (n));
    }
    left[100] = notANumber;
    // Bad values in adjacent samples, one in each channel, check recovery when the next sample is
    // bad as well.
    right[300] = -infinity;
    left[301] = infinity;

    // Copied after the bad values are planted, so both paths see the same input.
    auto expectedL = left, expectedR = right;
    bool expectedFlag = false;
    for (size_t n = 0; n < left.size(); ++n)
        expectedFlag |= single.process (expectedL[n], expectedR[n], expectedL[n], expectedR[n]);

    EXPECT_EQ (run.process (left.data(), right.data(), static_cast<int> (left.size())), expectedFlag);
    EXPECT_TRUE (expectedFlag);
    // NaN never equals itself, so this also fails if the one at index 100 is left in the output.
    EXPECT_EQ (left, expectedL);
    EXPECT_EQ (right, expectedR);
}

/*
 * Checks the delay lines against values worked out by hand: how a read position wraps and
 * interpolates, what an unprepared line returns, and what a change of length keeps. The allpass
 * and the predelay are fed a single impulse, so each expected number belongs to one known output
 * sample. Every test builds its own objects, so they can run in any order.
 */
#include "Engine/AllpassDelay.h"
#include "Engine/Predelay.h"
#include "Engine/ShimmerVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST (DelayLine, ReadInterpolatesAndWrapsAnyNumberOfTimes)
{
    DelayLine line;
    line.prepare (4);
    for (auto x : { 1.0f, 2.0f, 3.0f, 4.0f })
        line.push (x);

    // Four pushes fill the line exactly, with 1 in slot 0 and 4 in slot 3. Position 3.5 gives (4 +
    // 1) / 2 = 2.5, and -9 plus three lengths of 4 is slot 3.
    const struct
    {
        float position, expected;
    } cases[] = {
        { 0.0f, 1.0f },  { 1.5f, 2.5f },  { 3.5f, 2.5f }, // between the last slot and the first
        { -1.0f, 4.0f }, { -9.0f, 4.0f }, { 4.25f, 1.25f }, { 13.0f, 2.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (line.read (c.position), c.expected) << c.position;
}

// Far or non-finite positions must not stall the reader: adding a length to 1e13 changes nothing
// in single precision, so a wrap by repeated addition never ends.
TEST (DelayLine, FarAndNonFinitePositionsReadTheBufferAtOnce)
{
    DelayLine line;
    line.prepare (4);
    for (auto x : { 1.0f, 2.0f, 3.0f, 4.0f })
        line.push (x);

    const auto inf = std::numeric_limits<float>::infinity();
    // 16777218 is 2^24 + 2, which leaves slot 2 after whole lengths of 4. As floats, 1e13 and 1e30
    // are multiples of 4 and land on slot 0, where infinities and NaN must go too.
    const struct
    {
        float position, expected;
    } cases[] = {
        { 1.0e13f, 1.0f }, { -1.0e13f, 1.0f }, { 16777218.0f, 3.0f }, { -16777218.0f, 3.0f },
        { 1.0e30f, 1.0f }, { inf, 1.0f },      { -inf, 1.0f },        { std::nanf (""), 1.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (line.read (c.position), c.expected) << c.position;

        // The grain reader takes its position apart from the data, and must wrap it just as the
        // line's own read does.
        const ShimmerVoice::Read grainRead (line.size(), c.position);
        EXPECT_FLOAT_EQ (grainRead (line.data()), c.expected) << c.position;
    }
}

TEST (DelayLine, EmptyLinesAreHarmless)
{
    DelayLine line;
    line.push (1.0f);
    EXPECT_EQ (line.read (3.0f), 0.0f);

    AllpassDelay allpass;
    EXPECT_EQ (allpass.process (0.7f), 0.7f);
}

TEST (DelayLine, PrepareKeepsTheWriteIndexOnlyWhenItStillFits)
{
    DelayLine line;
    line.prepare (8);
    for (int i = 0; i < 5; ++i)
        line.push (1.0f);
    // Index 5 fits in 16 slots and stays, though the samples are cleared; it does not fit in 4, so
    // it goes back to 0.
    line.prepare (16);
    EXPECT_EQ (line.getWriteIndex(), 5);
    EXPECT_EQ (line.read (0.0f), 0.0f);
    line.prepare (4);
    EXPECT_EQ (line.getWriteIndex(), 0);
}

TEST (AllpassDelay, IsTheSchroederAllpass)
{
    // (g + z^-N) / (1 + g z^-N): impulse response g, then (1 - g^2) at N, -g(1 - g^2) at 2N.
    AllpassDelay allpass;
    allpass.prepare (3);
    std::vector<float> out;
    for (int n = 0; n < 7; ++n)
        out.push_back (allpass.process (n == 0 ? 1.0f : 0.0f));

    // The test passes no gain in, so this must match the one AllpassDelay uses. With N = 3 the
    // response is 0.6, then 0.64 at sample 3 and -0.384 at sample 6.
    const auto g = 0.6f;
    EXPECT_FLOAT_EQ (out[0], g);
    EXPECT_FLOAT_EQ (out[3], 1.0f - g * g);
    EXPECT_FLOAT_EQ (out[6], -g * (1.0f - g * g));
    EXPECT_EQ (out[1], 0.0f);
}

namespace
{
std::vector<float> predelayImpulseResponse (double rate, float delayMs, int length)
{
    Predelay predelay;
    predelay.prepare (rate);
    predelay.setDelayMs (delayMs);
    std::vector<float> out;
    for (int n = 0; n < length; ++n)
    {
        float l = 0.0f, r = 0.0f;
        // Opposite impulses show that both channels get the same delay, so returning the left one
        // is enough.
        predelay.process (n == 0 ? 1.0f : 0.0f, n == 0 ? -1.0f : 0.0f, l, r);
        EXPECT_EQ (l, -r);
        out.push_back (l);
    }
    return out;
}
} // namespace

TEST (Predelay, DelaysByTheWorkingValueWithLinearInterpolation)
{
    const auto zeroDelay = predelayImpulseResponse (44100.0, 0.0f, 4);
    EXPECT_EQ (zeroDelay[0], 1.0f);

    // Single precision: 10 ms is 441.00003 samples, so a trace of the impulse leaks one slot on.
    const auto tenMs = predelayImpulseResponse (44100.0, 10.0f, 500);
    EXPECT_NEAR (tenMs[441], 1.0f, 1e-4f);
    EXPECT_LT (tenMs[442], 1e-4f);
    EXPECT_EQ (std::count (tenMs.begin(), tenMs.end(), 0.0f), 498);

    // 0.1 ms is 4.41 samples, so the impulse splits into 0.59 at sample 4 and 0.41 at sample 5.
    const auto fractional = predelayImpulseResponse (44100.0, 0.1f, 8);
    EXPECT_NEAR (fractional[4], 0.59f, 1e-3f);
    EXPECT_NEAR (fractional[5], 0.41f, 1e-3f);

    const auto longest = predelayImpulseResponse (44100.0, 200.0f, 9000);
    EXPECT_EQ (longest[8820], 1.0f);
}

TEST (Predelay, LineLengthFollowsTheSampleRate)
{
    // Each length is a quarter of a second plus 1024 samples: 48000 / 4 + 1024 = 13024.
    for (const auto& [rate, length] : { std::pair { 44100.0, 12049 }, { 48000.0, 13024 }, { 96000.0, 25024 } })
    {
        Predelay predelay;
        predelay.prepare (rate);
        EXPECT_EQ (predelay.getLine (0).size(), length);
        EXPECT_EQ (predelay.getLine (1).size(), length);
    }
}

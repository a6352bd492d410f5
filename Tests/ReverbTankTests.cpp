// The tank: its invariants, its mode behaviour, and the fast engine against the literal form.
#include "LiteralTank.h"

#include "Engine/FastTanh.h"
#include "Engine/ReverbTank.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

// Working values for a long, clearly modulated tail. Fields not set here keep the defaults of
// WorkingValues, and a test that needs another decay, size or diffusion changes the returned copy
// before handing it to update.
WorkingValues tankValues (int mode, float epicEngine)
{
    WorkingValues v;
    v.mode = mode;
    v.decaySec = 6.693f;
    v.epicEngine = epicEngine;
    v.modRateHz = 1.5f;
    v.modDepth = 60.0f;
    return v;
}

// Deterministic white noise in [−amplitude, amplitude).
struct Noise
{
    // The seed is fixed, so two generators built with the same arguments replay the same sequence
    // and a failing test fails again in the same way. nextFloat lies in [0, 1), so 2r − 1 lies in
    // [−1, 1).
    explicit Noise (float a, juce::int64 seed = 1234) : amplitude (a), random (seed) {}
    float operator()() { return amplitude * (2.0f * random.nextFloat() - 1.0f); }
    float amplitude;
    juce::Random random;
};

struct TankFixture : testing::Test
{
    // The sample rate goes in first and the values second, the order used for every tank here.
    // Tests that loop over modes call this again at the start of each pass.
    void prepare (const WorkingValues& values)
    {
        tank.prepare (sampleRate);
        tank.update (values);
    }

    // Runs `samples` samples of noise (or silence for amplitude 0); returns the output peak.
    float run (int samples, float amplitude, Noise noise = Noise (0.0f))
    {
        // The generator arrives by value and the default argument is rebuilt on each call, so
        // successive runs replay the same noise from the same seed. Only the amplitude set here
        // counts; the one the generator was built with is overwritten.
        noise.amplitude = amplitude;
        float peak = 0.0f;
        for (int n = 0; n < samples; ++n)
        {
            float wetL = 0.0f, wetR = 0.0f;
            tank.process (noise(), noise(), wetL, wetR);
            peak = std::max ({ peak, std::abs (wetL), std::abs (wetR) });
        }
        return peak;
    }

    std::vector<float> lineCopy (int line) const { return tank.copyLine (line); }

    // As a member of the fixture it covers the whole test body. Long silent tails shrink towards
    // zero, where denormal numbers would make each operation slow; with them flushed, the tail can
    // also reach an exact zero.
    juce::ScopedNoDenormals noDenormals;
    ReverbTank tank;
};
} // namespace

//==============================================================================
TEST_F (TankFixture, LinesStayInsideUnitRangeForVeryLoudInput)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        prepare (tankValues (mode, 100.0f));
        // Ten chunks of 2000 samples make 20000 samples a mode, about 0.42 s. Looking at the lines
        // after each chunk also catches an excursion that later samples would have overwritten.
        for (int chunk = 0; chunk < 10; ++chunk)
        {
            // The input is a million times full scale, so the bound on the line content has to
            // come from the tank itself and not from a modest input.
            run (2000, 1.0e6f);
            for (int line = 0; line < ReverbTank::numLines; ++line)
                for (auto v : lineCopy (line))
                    ASSERT_TRUE (v > -1.0f && v < 1.0f) << "mode " << mode << " line " << line << ": " << v;
        }
    }
}

TEST_F (TankFixture, TailDecaysToSilenceInEveryMode)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        // The Epic Engine is off and the decay short, so the loop gains, not added drive from the
        // parameter, decide how fast the tail falls.
        auto values = tankValues (mode, 0.0f);
        values.decaySec = 0.5f;
        prepare (values);

        // A burst of 0.2 s has to be heard first. Without this check a tank that stays mute would
        // pass every comparison below.
        EXPECT_GT (run (9600, 0.5f), 0.01f) << "mode " << mode;

        // Room's fixed drive of 1.05 lifts its loop gains, so it rings longest (about 11 dB/s).
        auto previous = run (static_cast<int> (sampleRate), 0.0f);
        for (int second = 1; second < 13; ++second)
        {
            const auto peak = run (static_cast<int> (sampleRate), 0.0f);
            // Each second must lose at least 30 % of the peak, about 3.1 dB. The 1.0e-30 matters
            // once both peaks are exactly zero, because 0 < 0 would fail.
            EXPECT_LT (peak, previous * 0.7f + 1.0e-30f) << "mode " << mode << ", second " << second;
            previous = peak;
        }
        // This bound is much tighter than the steps above: twelve steps of 0.7 alone would leave
        // 1.4 % of the first peak. At 11 dB/s the twelve seconds take off 132 dB, a factor of
        // about 2.5e-7.
        EXPECT_LT (previous, 1.0e-6f) << "mode " << mode;
    }
}

// Hall and Cave after a loud burst: the energy held in the lines falls from each 5 s window of
// silence to the next for a minute, whatever the Epic Engine's drive, the decay and the diffusion.
TEST (TankTail, EnergyInTheLinesFallsInEveryWindowOfSilence)
{
    // The loop gains follow the delays in milliseconds, not the sample rate, so a low rate shows
    // the same growth or decay at a third of the cost.
    constexpr double rate = 16000.0;
    // A probe of 8000 samples is 0.5 s at this rate, ten of them make the 5 s window and twelve
    // windows make the minute. Changing the rate or the probe means adjusting the 5.0 in the
    // failure message too.
    constexpr int probe = 8000, probesPerWindow = 10, windows = 12;
    const juce::ScopedNoDenormals noDenormals;
    std::vector<float> left (probe), right (probe), silence (probe, 0.0f), out (probe);

    for (const auto mode : { 1, 2 })
        for (const auto epic : { 0.0f, 30.0f, 80.0f, 100.0f })
            for (const auto decay : { 0.5f, 6.693f, 30.0f })
                for (const auto diffusion : { 0.0f, 100.0f })
                {
                    auto values = tankValues (mode, epic);
                    values.decaySec = decay;
                    values.diffusion = diffusion;
                    ReverbTank tank;
                    tank.prepare (rate);
                    tank.update (values);

                    Noise noise (1.0f);
                    std::generate (left.begin(), left.end(), noise);
                    std::generate (right.begin(), right.end(), noise);
                    // A burst of 0.5 s at full scale loads the lines. Both outputs go to the same
                    // scratch buffer because only the energy inside the lines is judged.
                    tank.process (left.data(), right.data(), out.data(), out.data(), probe);

                    double previous = 0.0;
                    for (int window = 0; window < windows; ++window)
                    {
                        double energy = 0.0;
                        for (int p = 0; p < probesPerWindow; ++p)
                        {
                            tank.process (silence.data(), silence.data(), out.data(), out.data(), probe);
                            // The energy is read after each half second and summed over the
                            // window, so a momentary rise at one reading does not decide the
                            // comparison between windows.
                            energy += tank.lineEnergy();
                        }
                        if (window > 0)
                        {
                            // The first window has nothing to be compared with. An energy of
                            // exactly zero passes as well, since a tail that has died out
                            // completely cannot fall any further.
                            EXPECT_TRUE (energy < previous || energy == 0.0)
                                << (mode == 1 ? "Hall" : "Cave") << ", Epic Engine " << epic << ", decay " << decay
                                << " s, diffusion " << diffusion << ": window " << window << " grows by "
                                << 10.0 * std::log10 (energy / previous) / 5.0 << " dB/s";
                        }
                        previous = energy;
                    }
                }
}

// Two tanks at 80 % and 90 % hear the same noise. Hall and Cave hold the amount at 80 %, so their
// outputs must agree; Room uses the full amount, so its outputs must differ.
TEST_F (TankFixture, EpicEngineActsUpTo80PercentOutsideRoom)
{
    struct Case
    {
        int mode;
        bool identical;
    };

    for (const auto c : { Case { 0, false }, Case { 1, true }, Case { 2, true } })
    {
        ReverbTank at80, at90;
        for (auto* t : { &at80, &at90 })
            t->prepare (sampleRate);
        at80.update (tankValues (c.mode, 80.0f));
        at90.update (tankValues (c.mode, 90.0f));

        Noise noise (0.5f);
        float difference = 0.0f;
        for (int n = 0; n < 24000; ++n)
        {
            // The pair is drawn once and fed to both tanks. Drawing it separately for each would
            // give them different inputs, and the difference would no longer speak about the
            // parameter.
            const auto xL = noise(), xR = noise();
            float aL, aR, bL, bR;
            at80.process (xL, xR, aL, aR);
            at90.process (xL, xR, bL, bR);
            difference = std::max ({ difference, std::abs (aL - bL), std::abs (aR - bR) });
        }

        // Equality is exact on purpose: two tanks with the same effective values and the same
        // input run the same arithmetic, so even a deviation in the last bit means the extra 10 %
        // got through.
        if (c.identical)
            EXPECT_EQ (difference, 0.0f) << "mode " << c.mode;
        else
            EXPECT_GT (difference, 0.0f) << "mode " << c.mode;
    }
}

TEST_F (TankFixture, RoomLeavesUpperLinesAndShimmerVoicesAlone)
{
    prepare (tankValues (1, 100.0f));
    run (12000, 0.5f);

    std::vector<std::vector<float>> upper;
    std::vector<int> writeIndices;
    std::vector<float> phases;
    for (int line = 4; line < 8; ++line)
    {
        upper.push_back (lineCopy (line));
        writeIndices.push_back (tank.getWriteIndex (line));
        phases.push_back (tank.getPhase (line));
    }
    const auto voiceA = tank.getVoiceA().getSmoothed(), voiceB = tank.getVoiceB().getSmoothed();
    const auto phaseA = tank.getVoiceA().getPhaseA();
    // A voice still at zero would make the comparison at the end empty, as zero would equal zero
    // whether or not Room ran the voice.
    ASSERT_NE (voiceA, 0.0f);

    const auto lower = lineCopy (0);
    tank.update (tankValues (0, 100.0f));
    run (12000, 0.5f);

    EXPECT_NE (lineCopy (0), lower);
    for (int line = 4; line < 8; ++line)
    {
        const auto i = static_cast<size_t> (line - 4);
        EXPECT_EQ (lineCopy (line), upper[i]) << "line " << line;
        EXPECT_EQ (tank.getWriteIndex (line), writeIndices[i]);
        EXPECT_EQ (tank.getPhase (line), phases[i]);
    }
    EXPECT_EQ (tank.getVoiceA().getSmoothed(), voiceA);
    EXPECT_EQ (tank.getVoiceB().getSmoothed(), voiceB);
    EXPECT_EQ (tank.getVoiceA().getPhaseA(), phaseA);
}

TEST_F (TankFixture, ModeChangeKeepsTheLinesContent)
{
    // The three pairs leave each mode once and enter each mode once, including both directions
    // between four lines in use and eight.
    for (const auto& [from, to] : { std::pair { 1, 0 }, std::pair { 0, 2 }, std::pair { 2, 1 } })
    {
        prepare (tankValues (from, 50.0f));
        run (12000, 0.5f);

        std::vector<std::vector<float>> before;
        for (int line = 0; line < 8; ++line)
            before.push_back (lineCopy (line));

        // The lines are compared before another sample is processed, so a difference can only come
        // from update itself.
        tank.update (tankValues (to, 50.0f));
        for (int line = 0; line < 8; ++line)
            EXPECT_EQ (lineCopy (line), before[static_cast<size_t> (line)]) << from << " to " << to;
        EXPECT_GT (run (480, 0.0f), 0.0f) << "the tail rings on in the new mode";
    }
}

// After a reset the lines hold exact zeros and silence in gives silence out, but the modulation
// phases stay where the noise run left them.
TEST_F (TankFixture, ResetEmptiesTheLinesButKeepsThePhases)
{
    prepare (tankValues (2, 100.0f));
    run (12000, 0.5f);

    std::vector<float> phases;
    for (int line = 0; line < 8; ++line)
        phases.push_back (tank.getPhase (line));

    tank.reset();
    for (int line = 0; line < 8; ++line)
    {
        EXPECT_EQ (tank.getPhase (line), phases[static_cast<size_t> (line)]);
        const auto content = lineCopy (line);
        EXPECT_TRUE (std::all_of (content.begin(), content.end(), [] (float v) { return v == 0.0f; }));
    }
    // Zeros in the lines are not enough: a remainder in any other part of the tank that feeds the
    // output would show up here within 0.1 s.
    EXPECT_EQ (run (4800, 0.0f), 0.0f);
}

TEST_F (TankFixture, LoopGainsFollowTheDecayLaw)
{
    auto values = tankValues (1, 0.0f);
    values.decaySec = 1.8f;
    prepare (values);
    EXPECT_NEAR (tank.getLoopGain (0), 0.8666f, 1.0e-4f);

    values.decaySec = 6.693f;
    tank.update (values);
    EXPECT_NEAR (tank.getLoopGain (0), 0.9622f, 1.0e-4f);

    values.size = 150.0f;
    tank.update (values);
    EXPECT_FLOAT_EQ (tank.getDelayMs (7), 226.65f);
}

// The cap applies to the loop gain times the drive. Where that product was already under the cap,
// every gain keeps its former value to the bit, and with it the output; elsewhere the product
// sits at the cap.
TEST_F (TankFixture, DriveNeverLiftsALoopPassAboveTheCap)
{
    struct Case
    {
        int mode;
        float epicEngine, decaySec;
        bool capped; // some line of the case is held at the cap
    };

    // With the Epic Engine at 0 no line meets the cap, since the drive is 1 in Hall and Cave and
    // the earlier limit already holds the gain at 0.9985.
    std::vector<Case> cases;
    for (const auto mode : { 0, 1, 2 })
        for (const auto decay : { 0.5f, 6.693f, 30.0f })
            cases.push_back ({ mode, 0.0f, decay, false });
    for (const auto mode : { 1, 2 })
    {
        cases.push_back ({ mode, 30.0f, 0.5f, false });
        // Hall at 30 % and 30 s, for a line of 37.3 ms: the drive is 1.024, T is 33.6 s and F is
        // −2.235, so the plain gain is about 0.994. Its product with the drive is about 1.018,
        // over the cap, and the gain comes down to 0.9985 / 1.024, about 0.975.
        cases.push_back ({ mode, 30.0f, 30.0f, true });
        cases.push_back ({ mode, 100.0f, 6.693f, true });
    }

    for (const auto& c : cases)
    {
        auto values = tankValues (c.mode, c.epicEngine);
        values.decaySec = c.decaySec;
        prepare (values);

        const auto room = c.mode == 0;
        // The amount stops at 80 %, so e runs from 0 to 0.8 and the drive in Hall and Cave from 1
        // to 1.064. Room does not use e: its drive is fixed and its T takes the unclamped amount.
        const auto e = std::min (c.epicEngine, 80.0f) / 100.0f;
        const auto drive = room ? 1.05f : 1.0f + 0.08f * e;
        const auto T = room ? c.decaySec * 0.55f * (1.0f + c.epicEngine * 0.01f * 0.04f) : c.decaySec * (1.0f + 0.4f * e);
        // F is the power of ten lost over the time T. In Hall it moves from −3 at e = 0, which is
        // 60 dB, to −0.96 at e = 0.8, so a higher amount makes the tail longer.
        const auto F = room ? -0.45f : c.mode == 2 ? -0.45f : 2.55f * e - 3.0f;
        const auto formerCap = room ? 0.94f : 0.9985f;

        bool anyCapped = false;
        // Room runs the first four lines only, so only their gains are checked there.
        for (int line = 0; line < (room ? 4 : 8); ++line)
        {
            const auto former = std::min (std::pow (10.0f, tank.getDelayMs (line) * 0.001f * F / T), formerCap);
            const auto gain = tank.getLoopGain (line);
            // Room's gain stops at 0.94, and 0.94 · 1.05 = 0.987 is under the cap, so its gains
            // are left alone. The product is formed in double so that float rounding does not
            // decide a borderline case.
            if (room || static_cast<double> (former) * drive <= 0.9985)
                EXPECT_EQ (gain, former) << "mode " << c.mode << ", epic " << c.epicEngine << ", decay " << c.decaySec;
            else
            {
                anyCapped = true;
                EXPECT_NEAR (static_cast<double> (gain) * drive, 0.9985, 1.0e-7)
                    << "mode " << c.mode << ", epic " << c.epicEngine << ", decay " << c.decaySec << ", line " << line;
            }
        }
        // The formulas above and the table must agree on whether the cap came into play. Otherwise
        // a changed default could turn every case into an uncapped one without notice.
        EXPECT_EQ (anyCapped, c.capped) << "mode " << c.mode << ", epic " << c.epicEngine << ", decay " << c.decaySec;
    }
}

TEST_F (TankFixture, NonFiniteOutputBecomesZeroAndIsReported)
{
    prepare (tankValues (1, 0.0f));
    run (100, 0.5f);
    // One line full of NaN stands for a state gone bad, which reaches the left output on the very
    // next sample.
    tank.fillLine (0, std::numeric_limits<float>::quiet_NaN());

    // The outputs start at 1, so a zero on the left must have been written by process. The right
    // one has only to be finite.
    float wetL = 1.0f, wetR = 1.0f;
    EXPECT_TRUE (tank.process (0.0f, 0.0f, wetL, wetR));
    EXPECT_EQ (wetL, 0.0f);
    EXPECT_TRUE (std::isfinite (wetR));
}

//==============================================================================
// The fast engine against the literal form, on a few seconds of noise.
struct OracleCase
{
    int mode;
    float epicEngine;
};

class TankAgainstLiteralForm : public testing::TestWithParam<OracleCase>
{
};

// Builds names such as HallEpic100. The cast to int matters because a test name may not contain
// the decimal point that a float would print.
std::string oracleCaseName (const testing::TestParamInfo<OracleCase>& info)
{
    static const char* const modeNames[] { "Room", "Hall", "Cave" };
    return std::string (modeNames[info.param.mode]) + "Epic" + std::to_string (static_cast<int> (info.param.epicEngine));
}

TEST_P (TankAgainstLiteralForm, StaysWithin1e5OfPeak)
{
    const auto c = GetParam();
    const juce::ScopedNoDenormals noDenormals;
    ReverbTank fast;
    LiteralTank literal;
    fast.prepare (sampleRate);
    literal.prepare (sampleRate);

    Noise noise (0.5f, 99);
    float peak = 0.0f, deviation = 0.0f;
    const auto blockSize = 512;
    // 3 · 48000 / 512 gives 281 whole blocks, and with them the size climbs through all its 15
    // steps, from 10 to 150, exactly once.
    for (int block = 0; block < static_cast<int> (3 * sampleRate) / blockSize; ++block)
    {
        // Parameters move at block starts, as in the processor: decay, depth and size sweep, down
        // to read delays held at the minimum.
        auto values = tankValues (c.mode, c.epicEngine);
        values.decaySec = 2.0f + 0.05f * static_cast<float> (block % 100);
        values.modDepth = static_cast<float> (block % 101);
        values.size = 10.0f + 10.0f * static_cast<float> ((block / 20) % 15);
        // 7 and 101 share no factor, so the diffusion jumps about and meets every whole percentage
        // before it repeats.
        values.diffusion = static_cast<float> ((block * 7) % 101);
        fast.update (values);
        literal.update (values);

        // Input stops for the last second, so the free tail is compared too.
        const auto amplitude = block * blockSize < 2 * sampleRate ? 0.5f : 0.0f;
        for (int n = 0; n < blockSize; ++n)
        {
            // The generator already spans ±0.5, so the factor brings the input to ±0.25. It keeps
            // being drawn during the silent part, where the factor is 0.
            const auto xL = amplitude * noise(), xR = amplitude * noise();
            float fL, fR, lL, lR;
            fast.process (xL, xR, fL, fR);
            literal.process (xL, xR, lL, lR);
            peak = std::max ({ peak, std::abs (lL), std::abs (lR) });
            deviation = std::max ({ deviation, std::abs (fL - lL), std::abs (fR - lR) });
        }
    }

    // The allowed deviation is a fraction of the peak, so the literal form has to produce a real
    // signal before the ratio means anything.
    ASSERT_GT (peak, 0.05f);
    RecordProperty ("relativeDeviation", std::to_string (deviation / peak));
    std::printf ("[ oracle   ] mode %d, epic %.0f: max deviation %.3g of peak %.3f\n", c.mode,
                 static_cast<double> (c.epicEngine), static_cast<double> (deviation / peak), static_cast<double> (peak));
    // One part in 100000 is −100 dB relative to the largest output of the literal form in the
    // whole run, not relative to the sample at hand. Late in the tail the bound is therefore
    // loose.
    EXPECT_LE (deviation, 1.0e-5f * peak);
}

INSTANTIATE_TEST_SUITE_P (Engine, TankAgainstLiteralForm,
                          testing::Values (OracleCase { 0, 0.0f }, OracleCase { 0, 100.0f }, OracleCase { 1, 0.0f },
                                           OracleCase { 1, 100.0f }, OracleCase { 2, 0.0f }, OracleCase { 2, 100.0f }),
                          oracleCaseName);

TEST (FastTanh, FollowsTanhAndStaysInsideTheOpenUnitInterval)
{
    // The step is 1/512, which a float holds exactly, so x meets both ends and zero without
    // drifting over the 20481 values.
    for (auto x = -20.0f; x <= 20.0f; x += 0.001953125f)
    {
        float lanes[4];
        // One pass covers both signs, a finer grid near zero and, with the factor 1000, inputs up
        // to ±20000. The pairs below rely on set putting its first argument in lane 0.
        fastTanh (Float4::set (x, -x, 0.5f * x, 1.0e3f * x)).store (lanes);
        for (const auto& [input, output] : { std::pair { x, lanes[0] }, std::pair { -x, lanes[1] },
                                             std::pair { 0.5f * x, lanes[2] }, std::pair { 1.0e3f * x, lanes[3] } })
        {
            ASSERT_NEAR (output, std::tanh (input), 5.0e-7f) << input;
            // For large inputs std::tanh rounds to exactly ±1 in float. The fast form must stop
            // short of that, still within the tolerance above, because the lines have to stay
            // strictly inside the unit range.
            ASSERT_TRUE (output > -1.0f && output < 1.0f) << input;
        }
        // The scalar overload is checked on its own against the same tolerance.
        ASSERT_NEAR (fastTanh (x), std::tanh (x), 5.0e-7f) << x;
    }
}

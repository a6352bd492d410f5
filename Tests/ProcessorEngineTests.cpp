// The engine inside the processor: its hooks in the block frame, the non-finite guard, the reset
// request and low sample rates.
#include "TestSupport.h"

#include "Core/NimbaraAudioProcessor.h"
#include "Core/ParameterIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

// The tank comes back non-const because a test writes bad samples straight into its lines; the
// filters are only read.
struct EngineTestAccess
{
    static ReverbTank& tank (NimbaraAudioProcessor& p) { return p.tank; }
    static const ToneFilters& toneFilters (NimbaraAudioProcessor& p) { return p.toneFilters; }
};

namespace
{
constexpr int blockSize = 512;

struct ProcessorFixture
{
    // Mode and mix are set before prepareToPlay, so the processor is prepared with both already in
    // place. With the mix at 100 the peaks that block() returns come from the wet path.
    explicit ProcessorFixture (double sampleRate, int mode = 1)
    {
        set (ParameterIds::mode, static_cast<float> (mode));
        set (ParameterIds::wetDry, 100.0f);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    // Takes the value in the parameter's own units, such as 100 for a full mix, and normalises it,
    // since setValueNotifyingHost expects 0 to 1. The id must name an existing parameter, because
    // the pointer is used without a check.
    void set (const char* id, float realValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    // One block of noise (or silence for amplitude 0); returns the output peak, or NaN when any
    // output sample was not finite.
    float block (float amplitude)
    {
        // The last argument keeps the memory already held, so later calls of the same size do not
        // allocate. Old content need not survive, as every sample is overwritten next.
        buffer.setSize (2, blockSize, false, false, true);
        // nextFloat lies in [0, 1), so amplitude 0.5 gives noise from -0.5 up to just below 0.5.
        // Silent blocks draw from the generator too.
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < blockSize; ++n)
                buffer.setSample (channel, n, amplitude * (2.0f * random.nextFloat() - 1.0f));

        processor.processBlock (buffer, midi);

        float peak = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < blockSize; ++n)
            {
                const auto v = buffer.getSample (channel, n);
                // NaN has to be caught here: std::max (peak, NaN) returns peak, so a bad sample
                // would otherwise disappear from the result.
                if (! std::isfinite (v))
                    return std::numeric_limits<float>::quiet_NaN();
                peak = std::max (peak, std::abs (v));
            }
        return peak;
    }

    // Compares copies of the lines with exact zero. A NaN also counts as content, because NaN != 0
    // is true.
    bool tankIsEmpty()
    {
        auto& tank = EngineTestAccess::tank (processor);
        for (int line = 0; line < ReverbTank::numLines; ++line)
        {
            const auto data = tank.copyLine (line);
            if (std::any_of (data.begin(), data.end(), [] (float v) { return v != 0.0f; }))
                return false;
        }
        return true;
    }

    NimbaraAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    // The fixed seed gives two fixtures the same noise as long as they make the same sequence of
    // block() calls, which the comparison of a reset and an untouched processor relies on.
    juce::Random random { 42 };
};
} // namespace

//==============================================================================
class LowSampleRate : public testing::TestWithParam<double>
{
};

// Both rates put the corner at the limit of 0.49 times the sample rate: 10804.5 Hz at 22050 and
// 15680 Hz at 32000, each below 17324. The limit stops mattering above roughly 35.4 kHz.
TEST_P (LowSampleRate, DefaultHighCutStaysStableAndTheTailRings)
{
    const auto sampleRate = GetParam();
    ProcessorFixture f (sampleRate);

    EXPECT_FLOAT_EQ (EngineTestAccess::toneFilters (f.processor).getLowPassCorner(),
                     std::min (17324.0f, 0.49f * static_cast<float> (sampleRate)));

    for (int n = 0; n < 40; ++n)
        ASSERT_TRUE (std::isfinite (f.block (0.5f)));

    // An engine that kept being reset would fall silent as soon as the input stops.
    float tail = 0.0f;
    // Each pass overwrites tail, so the checks below see the tenth silent block, which starts 4608
    // samples after the input stopped.
    for (int n = 0; n < 10; ++n)
        tail = f.block (0.0f);
    EXPECT_TRUE (std::isfinite (tail));
    EXPECT_GT (tail, 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (Engine, LowSampleRate, testing::Values (22050.0, 32000.0));

TEST (ProcessorEngine, NonFiniteTankOutputIsSilencedAndEmptiesTheEngineAtTheNextBlock)
{
    ProcessorFixture f (48000.0);
    for (int n = 0; n < 20; ++n)
        f.block (0.5f);

    auto& tank = EngineTestAccess::tank (f.processor);
    // Poisoning the line directly reaches the guard on the tank's output, which noise at the input
    // would not do.
    tank.fillLine (0, std::numeric_limits<float>::quiet_NaN());

    EXPECT_TRUE (std::isfinite (f.block (0.5f)));
    // The block just run was fed noise, so this also shows that none of it remains in the lines.
    EXPECT_TRUE (f.tankIsEmpty());
    EXPECT_EQ (f.block (0.0f), 0.0f) << "predelay, diffusers, tank and filters are all empty";
}

TEST (ProcessorEngine, ResetRequestClearsTheTailButNotTheModulationPhases)
{
    // Twins with the same mode, seed and input, so that the reset request below is the only
    // difference between them.
    ProcessorFixture reset (48000.0, 2), kept (48000.0, 2);
    for (auto* f : { &reset, &kept })
        for (int n = 0; n < 20; ++n)
            f->block (0.5f);

    reset.processor.requestReset();
    EXPECT_EQ (reset.block (0.0f), 0.0f);
    EXPECT_GT (kept.block (0.0f), 0.0f);

    // Both processors have run 21 blocks by now. Had the reset restarted the phases, one side
    // would be a single block past its start and the exact comparison would fail.
    for (int line = 0; line < ReverbTank::numLines; ++line)
        EXPECT_EQ (EngineTestAccess::tank (reset.processor).getPhase (line),
                   EngineTestAccess::tank (kept.processor).getPhase (line));
}

TEST (ProcessorEngine, ProcessBlockDoesNotAllocateInAnyMode)
{
    ProcessorFixture f (48000.0);
    // Sized before counting starts, so the buffer's own allocation stays out of the result.
    f.buffer.setSize (2, blockSize);
    for (int mode = 0; mode < 3; ++mode)
    {
        f.set (ParameterIds::mode, static_cast<float> (mode));
        f.set (ParameterIds::epicEngine, 100.0f);
        // Created after the parameter changes, so only processBlock is measured. The first counted
        // block directly follows the mode change, and a new counter per pass ties a failure to its
        // mode.
        const CountAllocations allocations;
        for (int n = 0; n < 8; ++n)
            f.processor.processBlock (f.buffer, f.midi);
        EXPECT_EQ (allocations.count(), 0) << "mode " << mode;
    }
}

TEST (ProcessorEngine, OutputDoesNotDependOnTheHostBlockSize)
{
    // With parameters held still, blocks of any size give the same samples: the wet path runs in
    // chunks inside the block, and nothing but the parameters changes at block starts.
    juce::AudioBuffer<float> input (2, 6000);
    juce::Random random (5);
    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < input.getNumSamples(); ++n)
            input.setSample (channel, n, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    auto render = [&input] (int hostBlock) {
        // A new processor for each render, so no tail or ramp position carries over from the
        // previous block size.
        ProcessorFixture f (48000.0, 2);
        f.set (ParameterIds::epicEngine, 60.0f);
        f.set (ParameterIds::wetDry, 70.0f);
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += hostBlock)
        {
            // The last block may be short: 6000 samples in blocks of 64 make 93 full blocks and
            // one of 48.
            const auto count = std::min (hostBlock, output.getNumSamples() - start);
            // The view refers to the memory of output instead of copying it, so processing in
            // place writes the result where it is returned from.
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, count);
            f.processor.processBlock (view, midi);
        }
        return output;
    };

    const auto reference = render (1);
    // 1000 is deliberately above the 512 samples given to prepareToPlay, so blocks larger than
    // announced are covered as well.
    for (const auto hostBlock : { 64, 256, 1000 })
    {
        const auto output = render (hostBlock);
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < output.getNumSamples(); ++n)
                ASSERT_EQ (output.getSample (channel, n), reference.getSample (channel, n))
                    << "block " << hostBlock << ", sample " << n;
    }
}

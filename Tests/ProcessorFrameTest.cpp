/*
 * Runs whole blocks through the processor and checks what a host can observe: bypass, gains and
 * mix, fades, published levels, resets, non-finite input, bus layouts, fixed answers and heap use.
 * The signal tests build a harness, set parameters by id and pass two channel vectors to process,
 * which replaces them with the output. Where ramps would disturb exact comparisons, settle is
 * called after the parameters are set; the fade-in test leaves it out because the ramp is what it
 * measures. The test for heap use rests on an allocation counter, which has a test of its own near
 * the end.
 */
#include "ProcessorHarness.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

namespace
{
// The same seed gives the same vector, with values from -amplitude up to just below amplitude.
// Callers use a different seed per channel, so swapped channels would be noticed.
std::vector<float> noise (size_t n, int seed, float amplitude = 0.5f)
{
    juce::Random random (seed);
    std::vector<float> v (n);
    for (auto& x : v)
        x = (random.nextFloat() * 2.0f - 1.0f) * amplitude;
    return v;
}

// The position must be below n, as the write is not range-checked.
std::vector<float> impulse (size_t n, size_t at, float value = 1.0f)
{
    std::vector<float> v (n, 0.0f);
    v[at] = value;
    return v;
}
} // namespace

TEST (ProcessorFrame, BypassPassesInputBitForBitAndFreezesLevels)
{
    ProcessorHarness h;
    auto l = noise (4096, 1), r = noise (4096, 2);
    // Runs without bypass first so that the levels come from a real signal; frozen levels could
    // not be told from untouched ones otherwise.
    h.process (l, r);

    const auto levels =
        std::make_tuple (h.processor.inputLevel.load(), h.processor.wetLevel.load(), h.processor.outputLevel.load());
    h.set ("bypass", 1.0f);

    // Seeds differ from the first run, so leftovers of the earlier signal would break the
    // bit-for-bit comparison.
    const auto inL = noise (4096, 3), inR = noise (4096, 4);
    auto outL = inL, outR = inR;
    h.process (outL, outR);

    EXPECT_EQ (outL, inL);
    EXPECT_EQ (outR, inR);
    EXPECT_EQ (levels,
               std::make_tuple (h.processor.inputLevel.load(), h.processor.wetLevel.load(), h.processor.outputLevel.load()));
}

TEST (ProcessorFrame, DryOnlyMixIsInputTimesBothGainsExactly)
{
    const struct
    {
        // The expected gains are written out as numbers to check the decibel conversion
        // independently: 10^(-12/20) is about 0.2512 and 10^(12/20) about 3.981.
        float inDb, outDb, expectedIn, expectedOut;
    } cases[] = { { 0.0f, 0.0f, 1.0f, 1.0f }, { -12.0f, 12.0f, 0.2512f, 3.981f }, { 12.0f, -12.0f, 3.981f, 0.2512f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inDb);
        ProcessorHarness h;
        h.set ("wetDry", 0.0f);
        h.set ("inputGainDb", c.inDb);
        h.set ("outputGainDb", c.outDb);
        // The gains must have reached their targets before the exact comparison below; a ramp
        // still running would scale each sample differently.
        h.settle();

        const auto gIn = juce::Decibels::decibelsToGain (c.inDb);
        const auto gOut = juce::Decibels::decibelsToGain (c.outDb);
        EXPECT_NEAR (gIn, c.expectedIn, 1e-3f);
        EXPECT_NEAR (gOut, c.expectedOut, 1e-3f);

        const auto inL = noise (2048, 5), inR = noise (2048, 6);
        auto outL = inL, outR = inR;
        h.process (outL, outR);

        for (size_t n = 0; n < inL.size(); ++n)
        {
            // The brackets matter: float multiplication is not associative, so inL * (gIn * gOut)
            // could differ in the last bit. Input gain comes first, then output gain.
            ASSERT_EQ (outL[n], (gIn * inL[n]) * gOut) << n;
            ASSERT_EQ (outR[n], (gIn * inR[n]) * gOut) << n;
        }
    }
}

TEST (ProcessorFrame, FullyWetOutputIsTheWetSignalOnly)
{
    ProcessorHarness h (44100.0);
    h.set ("wetDry", 100.0f);
    h.set ("predelayMs", 200.0f); // working value 200 ms: 8820 samples
    h.settle();

    // With the impulse at 100 and 8820 samples of predelay, its wet signal cannot begin before
    // 8920, so anything found at 100 would be dry.
    auto l = impulse (12000, 100), r = impulse (12000, 100, -0.5f);
    h.process (l, r);

    // Nothing of the dry impulse is left at its own time.
    EXPECT_EQ (l[100], 0.0f);
    EXPECT_EQ (r[100], 0.0f);
}

TEST (ProcessorFrame, FirstPrepareFadesInOverFiftyMilliseconds)
{
    ProcessorHarness h (48000.0, 256);
    h.set ("wetDry", 0.0f);

    std::vector<float> l (4800, 1.0f), r (4800, 1.0f);
    h.process (l, r);

    // Input gain and output gain both ramp linearly from 0 over 2400 samples.
    EXPECT_LT (l[0], 1e-5f);
    // After sample n each ramp stands at (n + 1) / 2400. At 1199 both are at 0.5, and their
    // product is 0.25; at 2399 both reach exactly 1.
    EXPECT_NEAR (l[1199], 0.25f, 0.01f);
    EXPECT_LT (l[2398], 1.0f);
    EXPECT_EQ (l[2399], 1.0f);
    EXPECT_EQ (l[4799], 1.0f);
}

TEST (ProcessorFrame, LaterPrepareCutsRampsShortInsteadOfFadingAgain)
{
    ProcessorHarness h;
    h.set ("wetDry", 0.0f);
    h.settle();
    // The second prepare also changes the sample rate and block size. A new fade would leave the
    // first sample close to 0 instead of exactly 1.
    h.processor.prepareToPlay (96000.0, 128);

    std::vector<float> l (64, 1.0f), r (64, 1.0f);
    h.process (l, r);
    EXPECT_EQ (l[0], 1.0f);
}

TEST (ProcessorFrame, LevelsAttackInstantlyAndDecayPerBlock)
{
    // The block size equals the vector length used below, so that one process call stands for one
    // step of decay.
    ProcessorHarness h (48000.0, 256);
    h.set ("wetDry", 0.0f);
    h.settle();

    std::vector<float> l (256, 0.0f), r (256, 0.0f);
    l[10] = 0.8f;
    r[20] = -0.5f;
    h.process (l, r);
    // The level is the larger absolute peak of the two channels: 0.8 on the left beats 0.5 on the
    // right.
    EXPECT_EQ (h.processor.inputLevel.load(), 0.8f);
    EXPECT_EQ (h.processor.outputLevel.load(), 0.8f);

    std::fill (l.begin(), l.end(), 0.0f);
    std::fill (r.begin(), r.end(), 0.0f);
    h.process (l, r);
    // One silent block multiplies the level by 0.92, so 0.8 becomes 0.736.
    EXPECT_FLOAT_EQ (h.processor.inputLevel.load(), 0.8f * 0.92f);
    EXPECT_FLOAT_EQ (h.processor.outputLevel.load(), 0.8f * 0.92f);

    // A non-finite published level restarts from the block peak.
    h.processor.wetLevel.store (std::numeric_limits<float>::quiet_NaN());
    h.process (l, r);
    // NaN times the decay factor is NaN again, so a level that could only decay would never
    // recover.
    EXPECT_TRUE (std::isfinite (h.processor.wetLevel.load()));
}

TEST (ProcessorFrame, ResetRequestIsServedOnceAtTheNextBlock)
{
    ProcessorHarness h (44100.0, 512);
    h.set ("wetDry", 100.0f);
    h.set ("predelayMs", 200.0f);
    h.settle();

    // An impulse in the predelay vanishes when a reset is requested before it comes out...
    auto l = impulse (512, 0), r = impulse (512, 0);
    h.process (l, r);
    h.processor.requestReset();
    // The impulse went in 512 samples earlier, so without the reset it would leave the predelay at
    // index 8308, well inside these 10240 samples.
    std::vector<float> tailL (10240), tailR (10240);
    h.process (tailL, tailR);
    EXPECT_EQ (*std::max_element (tailL.begin(), tailL.end()), 0.0f);

    // ...and the request is consumed: the next impulse's reverb starts after the 8820-sample predelay.
    auto l2 = impulse (12288, 0), r2 = impulse (12288, 0);
    h.process (l2, r2);
    // A request still pending would clear the new impulse too, and the search after index 8820
    // would then find nothing.
    EXPECT_TRUE (std::all_of (l2.begin(), l2.begin() + 8820, [] (float x) { return x == 0.0f; }));
    EXPECT_TRUE (std::any_of (l2.begin() + 8820, l2.end(), [] (float x) { return x != 0.0f; }));
}

TEST (ProcessorFrame, NonFiniteInputIsSilencedOnBothPaths)
{
    ProcessorHarness h (44100.0, 256);
    h.set ("wetDry", 50.0f);
    h.set ("predelayMs", 200.0f);
    // 12 dB is a factor of about 3.981, which takes 3.0e38 to about 1.2e39, beyond the float
    // maximum of about 3.4e38.
    h.set ("inputGainDb", 12.0f);
    h.settle();

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    std::vector<float> l (24000, 0.0f), r (24000, 0.0f);
    l[5] = nan;
    r[6] = inf;
    l[7] = -inf;
    r[9] = 3.0e38f; // finite, but the input gain overflows it
    l[1000] = 1.0f;
    h.process (l, r);

    // At a mix of 50 the output holds both dry and wet signal, so a bad sample surviving on either
    // path would show up here.
    for (size_t n = 0; n < l.size(); ++n)
        ASSERT_TRUE (std::isfinite (l[n]) && std::isfinite (r[n])) << n;

    // The wet path still carries later input: the impulse's reverb arrives after the predelay.
    EXPECT_TRUE (std::any_of (l.begin() + 1000 + 8820, l.end(), [] (float x) { return x != 0.0f; }));
}

TEST (ProcessorFrame, AcceptsOnlyStereoInAndOut)
{
    NimbaraAudioProcessor processor;
    using Set = juce::AudioChannelSet;
    // Stereo to stereo is the one accepted pair. The others change one side or both, including
    // more channels than two and a disabled bus.
    const struct
    {
        Set in, out;
        bool accepted;
    } cases[] = {
        { Set::stereo(), Set::stereo(), true },         { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },          { Set::mono(), Set::mono(), false },
        { Set::create5point1(), Set::stereo(), false }, { Set::stereo(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false },      { Set::stereo(), Set::disabled(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

TEST (ProcessorFrame, AnswersTheHostsFixedQueries)
{
    NimbaraAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Nimbara");
    EXPECT_EQ (processor.getTailLengthSeconds(), 30.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    // The answers are joined with "or", so a single true among them fails the check.
    EXPECT_FALSE (processor.acceptsMidi() || processor.producesMidi() || processor.isMidiEffect()
                  || processor.supportsMPE());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
}

TEST (ProcessorFrame, ProcessBlockNeverAllocates)
{
    ProcessorHarness h (48000.0, 512);
    juce::Random random (7);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);

    // Every parameter gets a new random value before each block, except the one at index 15, which
    // changes only in blocks 0, 50, 100 and 150. Resets fall on multiples of 17, so block 0
    // combines all of it.
    for (int block = 0; block < 200; ++block)
    {
        // Automate every parameter between blocks, as a host would.
        for (auto* p : h.processor.getParameters())
            if (p->getParameterIndex() != 15 || block % 50 == 0)
                p->setValueNotifyingHost (random.nextFloat());
        if (block % 17 == 0)
            h.processor.requestReset();

        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < 512; ++n)
                buffer.setSample (ch, n, random.nextFloat() - 0.5f);

        // Starts after the parameter changes and the buffer fill, because only processBlock has to
        // stay off the heap.
        const CountAllocations allocations;
        h.processor.processBlock (buffer, midi);
        ASSERT_EQ (allocations.count(), 0) << "block " << block;
    }
}

// The counter behind the test above must see every way to the heap: the framework's containers
// call the C allocation functions directly, not operator new.
TEST (ProcessorFrame, TheAllocationCounterSeesEveryHeapCall)
{
    // Nearly all cases expect a count above zero, which a build without counting cannot deliver.
    if (! CountAllocations::isCounting())
        GTEST_SKIP() << "nothing is counted in this build";

    // Static storage also lets the lambdas below use sink without capturing it.
    static void* volatile sink = nullptr; // keeps the compiler from removing the calls

    const struct
    {
        const char* what;
        std::function<void()> call;
        // Counts releases as well as allocations, so a malloc and its free make 2, while a realloc
        // adds one. Freeing a null pointer counts as nothing.
        long expected;
    } cases[] = {
        { "malloc and free",
          [] {
              sink = std::malloc (64);
              std::free (sink);
          },
          2 },
        { "calloc and free",
          [] {
              sink = std::calloc (8, 8);
              std::free (sink);
          },
          2 },
        { "malloc, realloc and free",
          [] {
              sink = std::malloc (8);
              sink = std::realloc (sink, 4096);
              std::free (sink);
          },
          3 },
        { "new and delete",
          [] {
              auto* p = new int (1);
              sink = p;
              delete p;
          },
          2 },
        { "the framework's heap block",
          [] {
              // The constructor allocates and the destructor frees at the end of the lambda, hence
              // 2 calls.
              juce::HeapBlock<float> block (256);
              sink = block.get();
          },
          2 },
        { "free of nothing", [] { std::free (nullptr); }, 0 },
    };

    for (const auto& c : cases)
    {
        // The table and its std::function objects already exist here, so any memory they needed is
        // not counted. Each case starts with a new counter.
        const CountAllocations allocations;
        c.call();
        EXPECT_EQ (allocations.count(), c.expected) << c.what;
    }
}

// Dialogs in the plug-in are asynchronous: a modal loop would run inside the host's own event loop.
TEST (ProcessorFrame, ThePluginIsBuiltWithoutModalLoops) { EXPECT_EQ (JUCE_MODAL_LOOPS_PERMITTED, 0); }

// Measures processBlock per stereo sample at 48 kHz in 512-sample blocks for every mode at Epic
// Engine 0 and 100, the literal form of the engine on the same input, and juce::dsp::Reverb as
// the reference; then prints a summary table and the engine's memory per instance.
#include "LiteralTank.h"

#include "Core/NimbaraAudioProcessor.h"
#include "Core/ParameterIds.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// Makes 64 × 512 = 32768 samples, about 0.68 s at 48 kHz, before the noise repeats.
constexpr int inputBlocks = 64;
// Indexed by the mode number that also goes to the processor and the tank, so the order here must
// follow the mode values.
const char* const modeNames[] { "Room", "Hall", "Cave" };

// The same noise for every case: 64 blocks of stereo noise at about −6 dBFS.
const juce::AudioBuffer<float>& testInput()
{
    // Built once, on the first call; every later call only returns the same buffer.
    static const auto input = [] {
        juce::AudioBuffer<float> buffer (2, blockSize * inputBlocks);
        // The fixed seed gives the same noise in every run, so figures from separate runs compare
        // on equal input.
        juce::Random random (7);
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                buffer.setSample (channel, n, 0.5f * (2.0f * random.nextFloat() - 1.0f));
        return buffer;
    }();
    return input;
}

// Refills the block with fresh input before each pass. The cases process in place, so without this
// copy an iteration would be fed the output of the one before. All three benchmarks do it inside
// the timed loop and so carry the same copying cost.
void nextBlock (juce::AudioBuffer<float>& block, int& index)
{
    const auto& input = testInput();
    for (int channel = 0; channel < 2; ++channel)
        block.copyFrom (channel, 0, input, channel, index * blockSize, blockSize);
    // Wraps after the last block: 63 goes back to 0, which keeps the copy inside the input buffer.
    index = (index + 1) % inputBlocks;
}

// Takes the value in the parameter's own units, such as 100 for the Epic Engine, and normalises it
// to the 0 to 1 range that setValueNotifyingHost expects. The id must belong to an existing
// parameter, as the lookup result is used directly.
void setParameter (NimbaraAudioProcessor& processor, const char* id, float realValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

void setCounters (benchmark::State& state)
{
    // One iteration is one block, so items are stereo samples: 1000 iterations count as 512000.
    // The library derives its items-per-second column from this.
    state.SetItemsProcessed (static_cast<int64_t> (state.iterations()) * blockSize);
}

//==============================================================================
void engine (benchmark::State& state, int mode, int epic)
{
    auto processor = std::make_unique<NimbaraAudioProcessor>();
    // Both parameters are set before prepareToPlay, so preparation and the first block already see
    // the case's settings.
    setParameter (*processor, ParameterIds::mode, static_cast<float> (mode));
    setParameter (*processor, ParameterIds::epicEngine, static_cast<float> (epic));
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int index = 0;
    for (auto _ : state)
    {
        nextBlock (block, index);
        processor->processBlock (block, midi);
        // Makes the output visible to the optimiser, so the work that produced it cannot be
        // dropped as unused.
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    setCounters (state);
}

// The wet path with the literal tank in place of the fast one, mixed as the processor mixes.
void literal (benchmark::State& state, int mode, int epic)
{
    // Working values of the parameter defaults, as the processor's first block sees them.
    WorkingValues values;
    // Fields not assigned here, such as diffusion and stereoWidth, keep the initial values of
    // WorkingValues.
    values.mode = mode;
    values.predelayMs = 33.14f;
    values.decaySec = 6.693f;
    values.lowCutHz = 413.3f;
    values.highCutHz = 17324.0f;
    values.epicEngine = static_cast<float> (epic);
    values.modRateHz = 1.5f;

    Predelay predelay;
    InputDiffusion diffusion;
    auto tank = std::make_unique<LiteralTank>();
    ToneFilters filters;
    predelay.prepare (sampleRate);
    diffusion.prepare();
    tank->prepare (sampleRate);
    filters.prepare (sampleRate);

    juce::AudioBuffer<float> block (2, blockSize);
    int index = 0;
    for (auto _ : state)
    {
        // Flushes denormals to zero within each iteration; very small values in a decaying tail
        // could otherwise slow the arithmetic and distort the timing.
        const juce::ScopedNoDenormals noDenormals;
        // The stages take their settings once per block, inside the timed loop, so this cost is
        // spread over the 512 samples.
        predelay.setDelayMs (values.predelayMs);
        diffusion.setDiffusion (values.diffusion);
        tank->update (values);
        filters.update (values.mode, values.lowCutHz, values.highCutHz, values.stereoWidth);

        nextBlock (block, index);
        auto* left = block.getWritePointer (0);
        auto* right = block.getWritePointer (1);
        for (int n = 0; n < blockSize; ++n)
        {
            // The predelay writes xL and xR, the diffusion changes them in place, the tank turns
            // them into tL and tR, and the filters give the wet pair.
            float xL, xR, tL, tR, wetL, wetR;
            predelay.process (left[n], right[n], xL, xR);
            diffusion.process (xL, xR);
            tank->process (xL, xR, tL, tR);
            filters.process (tL, tR, wetL, wetR);
            // 70 % dry plus 30 % wet: a dry 0.5 with a wet 0.2 gives 0.35 + 0.06 = 0.41.
            left[n] = 0.7f * left[n] + 0.3f * wetL;
            right[n] = 0.7f * right[n] + 0.3f * wetR;
        }
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    setCounters (state);
}

void frameworkReverb (benchmark::State& state)
{
    juce::dsp::Reverb reverb;
    reverb.prepare ({ sampleRate, static_cast<juce::uint32> (blockSize), 2 });

    juce::AudioBuffer<float> block (2, blockSize);
    int index = 0;
    for (auto _ : state)
    {
        const juce::ScopedNoDenormals noDenormals;
        nextBlock (block, index);
        // A view of the block's own memory, not a copy, so the reverb overwrites the block in
        // place.
        juce::dsp::AudioBlock<float> audio (block);
        reverb.process (juce::dsp::ProcessContextReplacing<float> (audio));
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    setCounters (state);
}

// Builds names such as "engine/Hall/epic100". Registration and the summary's lookup both use it,
// which keeps their keys equal. The mode must be 0 to 2.
std::string caseName (const char* kind, int mode, int epic)
{
    return std::string (kind) + "/" + modeNames[mode] + "/epic" + std::to_string (epic);
}

//==============================================================================
// Keeps every run's time per sample for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        // Keeps the library's usual console output; the figures are gathered in addition to it.
        ConsoleReporter::ReportRuns (runs);
        // Aggregate rows such as mean or median are passed over, and so are runs without
        // iterations, which would divide by zero. One CPU second over 10000 iterations is 100000
        // ns a block, or about 195.3 ns a sample.
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
            {
                // With --benchmark_repetitions the fastest repetition counts: on a shared machine
                // the slower ones measure the neighbours.
                const auto ns = run.cpu_accumulated_time * 1.0e9 / static_cast<double> (run.iterations) / blockSize;
                // emplace leaves an existing entry alone, so a repeated name falls through to the
                // minimum below.
                const auto [entry, added] = nanosPerSample.emplace (run.benchmark_name(), ns);
                if (! added)
                    entry->second = std::min (entry->second, ns);
            }
    }

    std::map<std::string, double> nanosPerSample;
};

struct Memory
{
    size_t buffers = 0, objects = 0;
};

// Prepares a separate set of stages at the given rate just to read their buffer sizes. ToneFilters
// is counted by its object size alone.
Memory engineMemory (double rate)
{
    Predelay predelay;
    InputDiffusion diffusion;
    auto tank = std::make_unique<ReverbTank>();
    predelay.prepare (rate);
    diffusion.prepare();
    tank->prepare (rate);

    Memory m;
    m.buffers = static_cast<size_t> (predelay.getLine (0).size() + predelay.getLine (1).size()) * sizeof (float)
                + diffusion.memoryBytes() + tank->memoryBytes();
    m.objects = sizeof (Predelay) + sizeof (InputDiffusion) + sizeof (ReverbTank) + sizeof (ToneFilters);
    return m;
}

void printSummary (const std::map<std::string, double>& nanos)
{
    // Every row is divided by the reference, so if a filter left that case out, nothing is
    // printed, the memory figures included.
    const auto reference = nanos.find ("juce::dsp::Reverb");
    if (reference == nanos.end())
        return;

    // The time one sample lasts, about 20833 ns. A case that takes 100 ns a sample runs at about
    // 208 times real time.
    const auto realTimeNanos = 1.0e9 / sampleRate;
    std::printf ("\nPer stereo sample at 48 kHz, 512-sample blocks (CPU time, fastest repetition; reference: "
                 "juce::dsp::Reverb, default parameters)\n");
    std::printf ("%-26s %12s %14s %12s\n", "case", "ns/sample", "x real time", "x reference");

    auto row = [&] (const std::string& name, double ns) {
        std::printf ("%-26s %12.2f %14.0f %12.2f\n", name.c_str(), ns, realTimeNanos / ns, ns / reference->second);
    };

    row (reference->first, reference->second);
    // Walks the cases in registration order, not the map's alphabetical one, and skips those that
    // did not run.
    for (const auto* kind : { "engine", "literal" })
        for (int mode = 0; mode < 3; ++mode)
            for (const auto epic : { 0, 100 })
            {
                const auto name = caseName (kind, mode, epic);
                if (const auto found = nanos.find (name); found != nanos.end())
                    row (name, found->second);
            }

    std::printf ("\nEngine memory per instance (buffers sized in prepareToPlay, plus the stage objects)\n");
    for (const auto rate : { 48000.0, 192000.0 })
    {
        const auto m = engineMemory (rate);
        std::printf ("%6.0f Hz: %8.1f KiB buffers + %6.1f KiB objects = %8.1f KiB\n", rate, m.buffers / 1024.0,
                     m.objects / 1024.0, (m.buffers + m.objects) / 1024.0);
    }
}
} // namespace

int main (int argc, char** argv)
{
    // Keeps JUCE's message manager alive for the whole of main, as it must exist before a case
    // creates a processor.
    const juce::ScopedJuceInitialiser_GUI juce;

    // printSummary finds the reference by this exact name, so the two strings must change
    // together.
    benchmark::RegisterBenchmark ("juce::dsp::Reverb", frameworkReverb);
    for (const auto* kind : { "engine", "literal" })
        for (int mode = 0; mode < 3; ++mode)
            for (const auto epic : { 0, 100 })
                benchmark::RegisterBenchmark (caseName (kind, mode, epic).c_str(),
                                              std::string (kind) == "engine" ? engine : literal, mode, epic);

    // Removes the library's own flags from the arguments; whatever remains is unknown and ends the
    // program with 1.
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    // Replaces the default reporter, and must outlive the run because its map is read afterwards.
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    printSummary (reporter.nanosPerSample);
    benchmark::Shutdown();
    return 0;
}

/*
 * Pins the plugin's parameters on two sides: the list the host sees and the atomic `snapshot`
 * fields fed from it. The first test walks the host list against a hand-written table; the others
 * mostly move parameters through ProcessorHarness and read them back or look at the snapshot.
 * Snapshot fields are read after the harness has settled or run a block, except on a fresh
 * processor, whose starting values are checked before any audio. For skewed ranges the two sides
 * hold different numbers.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
// Rows are filled by position: in the first one 200 is the maximum, 0.1 the step, 0.6 the skew and
// 10 the default. A changed id, step or skew in the layout has to be repeated here by hand.
struct FloatRow
{
    const char* id;
    const char* name;
    float min, max, step, skew, defaultValue;
};

// The host-visible table, in layout order after "mode".
const FloatRow floatRows[] = {
    { "predelayMs", "Predelay", 0.0f, 200.0f, 0.1f, 0.6f, 10.0f },
    { "decaySec", "Decay Time", 0.5f, 30.0f, 0.05f, 0.5f, 1.8f },
    { "size", "Space Size", 10.0f, 150.0f, 0.5f, 1.0f, 100.0f },
    { "diffusion", "Diffusion", 0.0f, 100.0f, 0.5f, 1.0f, 70.0f },
    { "lowCutHz", "Low Cut", 20.0f, 1000.0f, 1.0f, 0.4f, 120.0f },
    { "highCutHz", "High Cut", 1000.0f, 20000.0f, 5.0f, 0.4f, 14000.0f },
    { "damping", "Damping", 0.0f, 100.0f, 0.5f, 1.0f, 30.0f },
    { "epicEngine", "Epic Engine", 0.0f, 100.0f, 0.5f, 1.0f, 0.0f },
    { "modRateHz", "Mod Rate", 0.1f, 5.0f, 0.01f, 0.5f, 0.5f },
    { "modDepth", "Mod Depth", 0.0f, 100.0f, 0.5f, 1.0f, 12.0f },
    { "stereoWidth", "Stereo Width", 0.0f, 150.0f, 0.5f, 1.0f, 100.0f },
    { "wetDry", "Mix", 0.0f, 100.0f, 0.5f, 1.0f, 30.0f },
    { "inputGainDb", "Input Gain", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f },
    { "outputGainDb", "Output Gain", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f },
};
} // namespace

TEST (ParameterSet, LayoutMatchesTheHostVisibleTable)
{
    NimbaraAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 16);

    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (params[0]);
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->getParameterID(), "mode");
    EXPECT_EQ (mode->getName (100), "Reverb Mode");
    EXPECT_EQ (mode->choices, juce::StringArray ({ "Room", "Hall", "Cave" }));
    EXPECT_EQ (mode->getIndex(), 0);

    for (size_t i = 0; i < std::size (floatRows); ++i)
    {
        const auto& row = floatRows[i];
        SCOPED_TRACE (row.id);
        // "mode" takes index 0, so row i sits one place later: "predelayMs" is 1 and
        // "outputGainDb", row 13, is 14, which leaves 15 for "bypass".
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (params[static_cast<int> (i) + 1]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->range.start, row.min);
        EXPECT_EQ (p->range.end, row.max);
        EXPECT_EQ (p->range.interval, row.step);
        EXPECT_EQ (p->range.skew, row.skew);
        EXPECT_FALSE (p->range.symmetricSkew);
        EXPECT_FLOAT_EQ (p->get(), row.defaultValue);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->getLabel(), "");
        EXPECT_EQ (p->getVersionHint(), 1);
    }

    auto* bypass = dynamic_cast<juce::AudioParameterBool*> (params[15]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getParameterID(), "bypass");
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_FALSE (bypass->get());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

TEST (ParameterSet, SkewedParametersDriveTheEngineWithTheirWorkingValues)
{
    ProcessorHarness h;
    h.settle();

    const auto& s = h.processor.snapshot;
    EXPECT_EQ (s.mode.load(), 0);
    // For a skewed range the snapshot holds the normalised position spread linearly over the
    // range, not the value the host shows. Predelay defaults to 10 of 200, or 0.05; 0.05 to the
    // power 0.6 is about 0.1657, and 0.1657 * 200 gives 33.14. For the mod rate, 0.4 of 4.9 under
    // a square root is 0.2857, so 0.1 + 0.2857 * 4.9 = 1.5.
    EXPECT_NEAR (s.predelayMs.load(), 33.14f, 0.01f);
    EXPECT_NEAR (s.decaySec.load(), 6.693f, 0.001f);
    EXPECT_NEAR (s.lowCutHz.load(), 413.3f, 0.05f);
    EXPECT_NEAR (s.highCutHz.load(), 17324.0f, 1.0f);
    EXPECT_NEAR (s.modRateHz.load(), 1.5f, 0.0001f);

    // Unskewed parameters reach the engine exactly as shown.
    h.set ("size", 37.5f);
    h.set ("mode", 2.0f);
    h.settle();
    EXPECT_EQ (s.size.load(), 37.5f);
    EXPECT_EQ (s.mode.load(), 2);
}

TEST (ParameterSet, ValuesSnapToTheStepGridAndStayInRange)
{
    ProcessorHarness h;
    // Steps count from the start of the range: 14003 lies 2600.6 steps of 5 above 1000, which
    // rounds to 2601 and gives 14005. The last three rows ask for less than the minimum and get
    // the minimum.
    const struct
    {
        const char* id;
        float requested, expected;
    } cases[] = {
        { "highCutHz", 14003.0f, 14005.0f }, { "lowCutHz", 120.4f, 120.0f },
        { "predelayMs", 0.0f, 0.0f },        { "size", 2.0f, 10.0f },
        { "decaySec", 0.1f, 0.5f },          { "modRateHz", 0.0f, 0.1f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        h.set (c.id, c.requested);
        EXPECT_NEAR (h.get (c.id), c.expected, c.expected * 1e-6f);
    }
}

TEST (ParameterSet, SnapshotStartsAtTheEngineStartingValuesAndFollowsEachParameter)
{
    {
        // No block has run here, so these are the snapshot's own starting values. Two of them
        // differ from the layout defaults: decay is 1.5 against 1.8, and low cut is 100 against
        // 120.
        const NimbaraAudioProcessor fresh;
        const auto& s = fresh.snapshot;
        EXPECT_EQ (s.mode.load(), 0);
        const std::pair<const std::atomic<float>*, float> starting[] = {
            { &s.predelayMs, 10.0f }, { &s.decaySec, 1.5f },      { &s.size, 100.0f },        { &s.diffusion, 70.0f },
            { &s.lowCutHz, 100.0f },  { &s.highCutHz, 14000.0f }, { &s.damping, 30.0f },      { &s.epicEngine, 0.0f },
            { &s.modRateHz, 0.5f },   { &s.modDepth, 12.0f },     { &s.stereoWidth, 100.0f }, { &s.wetDry, 30.0f },
            { &s.inputGainDb, 0.0f }, { &s.outputGainDb, 0.0f },
        };
        for (const auto& [field, value] : starting)
            EXPECT_EQ (field->load(), value);
    }

    // Each parameter at the top of its range reaches its own field and no other.
    const struct
    {
        const char* id;
        std::atomic<float> ParameterSnapshot::*field;
    } fields[] = {
        { "predelayMs", &ParameterSnapshot::predelayMs },
        { "decaySec", &ParameterSnapshot::decaySec },
        { "size", &ParameterSnapshot::size },
        { "diffusion", &ParameterSnapshot::diffusion },
        { "lowCutHz", &ParameterSnapshot::lowCutHz },
        { "highCutHz", &ParameterSnapshot::highCutHz },
        { "damping", &ParameterSnapshot::damping },
        { "epicEngine", &ParameterSnapshot::epicEngine },
        { "modRateHz", &ParameterSnapshot::modRateHz },
        { "modDepth", &ParameterSnapshot::modDepth },
        { "stereoWidth", &ParameterSnapshot::stereoWidth },
        { "wetDry", &ParameterSnapshot::wetDry },
        { "inputGainDb", &ParameterSnapshot::inputGainDb },
        { "outputGainDb", &ParameterSnapshot::outputGainDb },
    };

    ProcessorHarness h;
    auto oneBlock = [&h] {
        std::vector<float> l (64), r (64);
        h.process (l, r);
    };
    auto seen = [&h] (const auto& f) { return (h.processor.snapshot.*f.field).load(); };

    oneBlock();
    std::vector<float> atDefaults;
    for (const auto& f : fields)
        atDefaults.push_back (seen (f));

    for (const auto& f : fields)
    {
        SCOPED_TRACE (f.id);
        auto* parameter = h.processor.parameters.getParameter (f.id);
        const auto normalisedBefore = parameter->getValue();
        // The top of a range is normalised 1, which stays 1 under any skew, so the snapshot can be
        // compared with the plain maximum even for skewed parameters.
        const auto top = parameter->getNormalisableRange().end;
        h.set (f.id, top);
        oneBlock();

        for (size_t j = 0; j < std::size (fields); ++j)
        {
            if (fields[j].field == f.field)
                EXPECT_FLOAT_EQ (seen (fields[j]), top);
            else
                EXPECT_EQ (seen (fields[j]), atDefaults[j]) << fields[j].id;
        }

        // Puts the parameter back before the next one moves; the next oneBlock carries this into
        // the snapshot. Without it the field would no longer match atDefaults.
        parameter->setValueNotifyingHost (normalisedBefore);
    }
}

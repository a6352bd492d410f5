// Loads the built Nimbara.clap the way a CLAP host does and checks what a host sees.

#include "ClapGuiChecks.h"
#include "ClapModule.h"
#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if NIMBARA_TEST_HOST_HAS_X11
    #include <X11/Xlib.h>
    #include <X11/Xutil.h>
#endif

namespace
{
// The environment variable wins over the path compiled in, so one test binary can be pointed at
// another build of the module without being rebuilt.
std::string modulePath()
{
    if (const auto* fromEnvironment = std::getenv ("NIMBARA_CLAP_MODULE"))
        return fromEnvironment;

    return NIMBARA_CLAP_MODULE;
}

// One row of the table that the plug-in's parameter list is checked against. Rows that leave out
// the last field are continuous parameters, which the host sees as 0 to 1.
struct ExpectedParameter
{
    const char* identifier;
    const char* name;
    // These are in the parameter's own units, not the host's: the predelay row says 0 to 200 with
    // a default of 10, while the host is shown 0 to 1. normalised() converts between the two.
    float minimum, maximum, skew, defaultValue;
    const char* defaultText;
    bool stepped = false;
};

// The sixteen parameters in host order. The choice and the switch are offered in their own steps
// (0 to 2, 0 to 1); every other parameter normalised, 0 to 1.
const ExpectedParameter expectedParameters[] = {
    { "mode", "Reverb Mode", 0, 2, 1, 0, "Room", true },
    { "predelayMs", "Predelay", 0, 200, 0.6f, 10, "10.0" },
    { "decaySec", "Decay Time", 0.5f, 30, 0.5f, 1.8f, "1.80" },
    { "size", "Space Size", 10, 150, 1, 100, "100.0" },
    { "diffusion", "Diffusion", 0, 100, 1, 70, "70.0" },
    { "lowCutHz", "Low Cut", 20, 1000, 0.4f, 120, "120" },
    { "highCutHz", "High Cut", 1000, 20000, 0.4f, 14000, "14000" },
    { "damping", "Damping", 0, 100, 1, 30, "30.0" },
    { "epicEngine", "Epic Engine", 0, 100, 1, 0, "0.0" },
    { "modRateHz", "Mod Rate", 0.1f, 5, 0.5f, 0.5f, "0.50" },
    { "modDepth", "Mod Depth", 0, 100, 1, 12, "12.0" },
    { "stereoWidth", "Stereo Width", 0, 150, 1, 100, "100.0" },
    { "wetDry", "Mix", 0, 100, 1, 30, "30.0" },
    { "inputGainDb", "Input Gain", -12, 12, 1, 0, "0.0" },
    { "outputGainDb", "Output Gain", -12, 12, 1, 0, "0.0" },
    { "bypass", "Bypass", 0, 1, 1, 0, "Off", true },
};

// Maps a value in the parameter's own units to the host's 0 to 1. A skew of 1 is linear; a skew
// below 1 gives the low end more of the travel. Predelay 10 of 200 at skew 0.6 becomes 0.05 ^ 0.6,
// about 0.166, where a linear map would give 0.05. The value must lie within the row's range,
// since a negative base has no real power for a fractional skew.
double normalised (const ExpectedParameter& p, double value)
{
    return std::pow ((value - p.minimum) / (p.maximum - p.minimum), (double)p.skew);
}

clap_id idOf (const char* identifier) { return expectedParameterId (identifier); }

//==============================================================================
class ClapModuleTest : public testing::Test
{
public:
    // Loads the module once for the whole suite. ClapPluginTest inherits this, so its suite loads
    // and initialises the module again for itself. A failed ASSERT leaves the later steps undone,
    // which is why the teardown checks what it finds.
    static void SetUpTestSuite()
    {
        module = std::make_unique<ClapModule> (modulePath());
        ASSERT_TRUE (module->isOpen()) << modulePath() << ": " << module->getError();
        ASSERT_NE (module->getEntry(), nullptr) << module->getError();
        ASSERT_TRUE (module->getEntry()->init (modulePath().c_str()));
    }

    static void TearDownTestSuite()
    {
        // The entry belongs to the loaded module, so deinit has to run before the module object is
        // released below. The checks cover a set-up that stopped before there was a module or an
        // entry.
        if (module != nullptr && module->getEntry() != nullptr)
            module->getEntry()->deinit();

        module.reset();
    }

protected:
    // Dereferences the entry and the returned factory without a check, so it may only be used
    // where the module has an entry that serves this factory. EntryServesOnePluginFactory asserts
    // the lookup before it calls this.
    static const clap_plugin_factory& factory()
    {
        return *static_cast<const clap_plugin_factory*> (module->getEntry()->get_factory (CLAP_PLUGIN_FACTORY_ID));
    }

    static std::unique_ptr<ClapModule> module;
};

std::unique_ptr<ClapModule> ClapModuleTest::module;

// A created and initialised plug-in with the extensions a host uses.
class ClapPluginTest : public ClapModuleTest
{
protected:
    // GoogleTest still calls TearDown after a failed ASSERT in here, with the members filled only
    // up to that point. The pointers therefore start as null.
    void SetUp() override
    {
        // The plug-in keeps to this host for its whole life. The host is a member of the fixture
        // and the plug-in is destroyed in TearDown, so the host outlives it.
        plugin = factory().create_plugin (&factory(), host.get(), "com.orlith.nimbara");
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (plugin->init (plugin));

        params = static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        ASSERT_NE (params, nullptr);
        ASSERT_NE (state, nullptr);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
        {
            // Undoes the lifecycle in the order CLAP demands: stop_processing, then deactivate,
            // then destroy. The two flags tell how far the test got, so a test that activates or
            // deactivates by hand must keep them in step, or this teardown itself becomes host
            // misuse.
            if (active)
            {
                if (processing)
                    plugin->stop_processing (plugin);

                plugin->deactivate (plugin);
            }

            plugin->destroy (plugin);
        }

        // A correct host never hears of misuse.
        EXPECT_TRUE (host.takeLogMessages().empty());
    }

    // Takes the plug-in to the processing state that a block needs. Each flag is set only after
    // its call succeeded, so TearDown undoes just what was done. A failed ASSERT returns from this
    // helper alone; the calling test runs on.
    void activate (double rate = 48000.0, uint32_t maxFrames = 512)
    {
        ASSERT_TRUE (plugin->activate (plugin, rate, 1, maxFrames));
        active = true;
        ASSERT_TRUE (plugin->start_processing (plugin));
        processing = true;
    }

    double value (const char* identifier) const
    {
        // Every parameter's range starts at 0, so -1 can't be mistaken for a real value if the
        // read fails.
        double v = -1.0;
        EXPECT_TRUE (params->get_value (plugin, idOf (identifier), &v));
        return v;
    }

    // Sets values outside processing, as a host does with params.flush.
    void setOutsideProcessing (const char* identifier, double v)
    {
        ClapEventLists events;
        // The event list goes straight to flush, with no audio block involved. The tests here call
        // this before activating, when CLAP has flush run on the main thread.
        events.addParamValue (0, idOf (identifier), v);
        params->flush (plugin, events.in(), events.out());
        // The host already knows the value it sent, so the plug-in must not report it back.
        EXPECT_TRUE (events.received.empty());
    }

    std::vector<uint8_t> save()
    {
        ClapMemoryStream stream;
        EXPECT_TRUE (state->save (plugin, stream.out()));
        return stream.data;
    }

    // Fresh for each test, as GoogleTest builds a new fixture object every time; log messages and
    // counters don't carry over between tests.
    ClapTestHost host;
    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_state* state = nullptr;
    bool active = false, processing = false;
};

//==============================================================================
TEST_F (ClapModuleTest, EntryServesOnePluginFactory)
{
    const auto& entry = *module->getEntry();
    EXPECT_EQ (entry.clap_version.major, 1u);
    EXPECT_GE (entry.clap_version.minor, 2u);

    // An id the entry doesn't serve has to give null, not some other factory that the host would
    // then cast to the wrong type.
    EXPECT_EQ (entry.get_factory ("clap.preset-discovery-factory/2"), nullptr);
    ASSERT_NE (entry.get_factory (CLAP_PLUGIN_FACTORY_ID), nullptr);
    EXPECT_EQ (factory().get_plugin_count (&factory()), 1u);
    // With a count of 1 the only valid index is 0, so index 1 probes just past the end.
    EXPECT_EQ (factory().get_plugin_descriptor (&factory(), 1), nullptr);
}

TEST_F (ClapModuleTest, DescriptorCarriesThePluginIdentity)
{
    const auto* d = factory().get_plugin_descriptor (&factory(), 0);
    ASSERT_NE (d, nullptr);

    EXPECT_EQ (d->clap_version.major, 1u);
    EXPECT_EQ (d->clap_version.minor, 2u);
    EXPECT_EQ (d->clap_version.revision, 7u);
    EXPECT_STREQ (d->id, "com.orlith.nimbara");
    EXPECT_STREQ (d->name, "Nimbara");
    EXPECT_STREQ (d->vendor, "Orlith");
    EXPECT_STREQ (d->url, "https://orlith.com");
    // Empty strings, not null: a host may read these fields without checking them first.
    ASSERT_NE (d->manual_url, nullptr);
    ASSERT_NE (d->support_url, nullptr);
    EXPECT_STREQ (d->manual_url, "");
    EXPECT_STREQ (d->support_url, "");
    EXPECT_STREQ (d->version, NIMBARA_VERSION);
    EXPECT_STREQ (d->description, "Kestrune series reverb and spatial effect");

    ASSERT_NE (d->features, nullptr);
    const char* const expected[] = { "audio-effect", "reverb", "stereo" };

    // Each entry is asserted non-null before it is compared, so a list that is too short fails
    // here and isn't read beyond its end.
    for (size_t i = 0; i < 3; ++i)
    {
        ASSERT_NE (d->features[i], nullptr);
        EXPECT_STREQ (d->features[i], expected[i]);
    }

    // Hosts find the end of the list by this null pointer, as no count comes with it. A new
    // feature must be added to the expected array and move this index along.
    EXPECT_EQ (d->features[3], nullptr);
}

TEST_F (ClapModuleTest, WrongIdYieldsNoPluginAndTheWarningLine)
{
    ClapTestHost host;
    // Standard output is captured only around the call. The capture ends before the checks, so
    // that their own failure messages are printed as usual.
    testing::internal::CaptureStdout();
    const auto* plugin = factory().create_plugin (&factory(), host.get(), "com.orlith.other");
    const auto printed = testing::internal::GetCapturedStdout();

    EXPECT_EQ (plugin, nullptr);
    // The comparison is exact, down to the closing newline, so a change in the wording or one
    // extra line of output fails the test.
    EXPECT_EQ (printed, "Warning: CLAP asked for plugin_id 'com.orlith.other' and JuceCLAPWrapper ID is "
                        "'com.orlith.nimbara'\n");
}

//==============================================================================
TEST_F (ClapPluginTest, HasOneStereoInputAndOutputAndNoNotePorts)
{
    const auto* audio = static_cast<const clap_plugin_audio_ports*> (plugin->get_extension (plugin, CLAP_EXT_AUDIO_PORTS));
    const auto* notes = static_cast<const clap_plugin_note_ports*> (plugin->get_extension (plugin, CLAP_EXT_NOTE_PORTS));
    ASSERT_NE (audio, nullptr);
    ASSERT_NE (notes, nullptr);

    // Both directions must look the same but for the port's name.
    for (const auto isInput : { true, false })
    {
        SCOPED_TRACE (isInput ? "input" : "output");
        ASSERT_EQ (audio->count (plugin, isInput), 1u);

        clap_audio_port_info info {};
        ASSERT_TRUE (audio->get (plugin, 0, isInput, &info));
        EXPECT_EQ (info.id, 0u);
        EXPECT_STREQ (info.name, isInput ? "Input" : "Output");
        EXPECT_EQ (info.flags, (uint32_t)CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_EQ (info.channel_count, 2u);
        ASSERT_NE (info.port_type, nullptr);
        EXPECT_STREQ (info.port_type, "stereo");
        // This field names a port of the opposite direction by its id. Both ports have id 0, so 0
        // here pairs input with output and lets the host use one buffer for both; it does not mean
        // "no pair", for which CLAP has a separate invalid id.
        EXPECT_EQ (info.in_place_pair, 0u);
        // Each direction has one port, so index 1 has to be refused.
        EXPECT_FALSE (audio->get (plugin, 1, isInput, &info));

        EXPECT_EQ (notes->count (plugin, isInput), 0u);
    }
}

TEST_F (ClapPluginTest, ParametersMatchTheVst3IdsNamesAndDefaults)
{
    ASSERT_EQ (params->count (plugin), 16u);

    for (uint32_t i = 0; i < 16; ++i)
    {
        // The row number is also the host's index, so the table's order is itself under test:
        // moving a parameter fails here even if its id and name stay the same.
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.identifier);

        clap_param_info info {};
        ASSERT_TRUE (params->get_info (plugin, i, &info));
        EXPECT_EQ (info.id, idOf (expected.identifier));
        EXPECT_STREQ (info.name, expected.name);
        EXPECT_STREQ (info.module, "");
        EXPECT_EQ (info.min_value, 0.0);

        if (expected.stepped)
        {
            // Compared as a whole, not bit by bit, so a flag gained by accident fails as well as
            // one that is lost.
            EXPECT_EQ (info.flags, (uint32_t)(CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED));
            EXPECT_EQ (info.max_value, (double)expected.maximum);
            EXPECT_EQ (info.default_value, (double)expected.defaultValue);
        }
        else
        {
            EXPECT_EQ (info.flags, (uint32_t)CLAP_PARAM_IS_AUTOMATABLE);
            EXPECT_EQ (info.max_value, 1.0);
            // The plug-in's side has been through float conversions, so the match is near, not
            // exact. Decay Time, for instance, expects ((1.8 - 0.5) / 29.5) ^ 0.5, about 0.21.
            EXPECT_NEAR (info.default_value, normalised (expected, expected.defaultValue), 1.0e-6);
        }

        // A new plug-in has to start at the defaults it advertises.
        EXPECT_NEAR (value (expected.identifier), info.default_value, 1.0e-6);

        char text[256] = {};
        ASSERT_TRUE (params->value_to_text (plugin, info.id, info.default_value, text, sizeof (text)));
        EXPECT_STREQ (text, expected.defaultText);
    }

    clap_param_info info {};
    // The sixteen parameters have the indices 0 to 15, so 16 is the first one out of range.
    EXPECT_FALSE (params->get_info (plugin, 16, &info));

    double v = 0.0;
    EXPECT_FALSE (params->get_value (plugin, 12345, &v));
}

TEST_F (ClapPluginTest, ParameterTextRoundTripsThroughTheParametersOwnConversions)
{
    for (uint32_t i = 0; i < params->count (plugin); ++i)
    {
        clap_param_info info {};
        ASSERT_TRUE (params->get_info (plugin, i, &info));
        SCOPED_TRACE (info.name);

        // Covers both ends, the default and points between. On Reverb Mode, with its maximum of 2,
        // the factors 0.2 and 0.77 give 0.4 and 1.54, which lie between steps.
        for (const auto v :
             { 0.0, 0.2 * info.max_value, 0.5 * info.max_value, 0.77 * info.max_value, info.max_value, info.default_value })
        {
            char text[64] = {};
            ASSERT_TRUE (params->value_to_text (plugin, info.id, v, text, sizeof (text)));

            double parsed = -1.0;
            ASSERT_TRUE (params->text_to_value (plugin, info.id, text, &parsed));
            EXPECT_GE (parsed, info.min_value);
            EXPECT_LE (parsed, info.max_value);

            // The texts are compared, not the numbers, because the text is rounded. The value
            // parsed from "10.0" need not equal the one that was printed, but printing it again
            // must give "10.0".
            char again[64] = {};
            ASSERT_TRUE (params->value_to_text (plugin, info.id, parsed, again, sizeof (again)));
            EXPECT_STREQ (again, text);
        }
    }

    double parsed = -1.0;
    ASSERT_TRUE (params->text_to_value (plugin, idOf ("mode"), "Cave", &parsed));
    // Cave is the third choice, so its step is 2. The host's value for a choice is the index
    // itself, not a fraction of the range.
    EXPECT_EQ (parsed, 2.0);

    char small[4] = {};
    // The top of High Cut is 20000 Hz, five digits, and the buffer holds four characters. Three
    // digits and the terminator fit, hence the length of 3 below.
    ASSERT_TRUE (params->value_to_text (plugin, idOf ("highCutHz"), 1.0, small, sizeof (small)));
    EXPECT_EQ (std::strlen (small), 3u); // cut to the host's buffer, terminated
    // A value that is not a number has no text, so the call must report failure.
    EXPECT_FALSE (params->value_to_text (plugin, idOf ("size"), std::nan (""), small, sizeof (small)));
}

TEST_F (ClapPluginTest, ChoiceAndSwitchTakeAndGiveOnlyWholeSteps)
{
    // A value as the host sends it, the whole step it must settle on, and that step's text.
    struct Case
    {
        const char* identifier;
        double sent, readBack;
        const char* text;
    };

    // Values between steps go to the nearest one: 0.4 to Room, 0.6 to Hall, 1.6 to Cave. Values
    // outside the range go to the nearest end: 7 to 2 and -1 to 0.
    const Case cases[] = {
        { "mode", 0.0, 0.0, "Room" },  { "mode", 1.0, 1.0, "Hall" },  { "mode", 2.0, 2.0, "Cave" },
        { "mode", 0.25, 0.0, "Room" }, { "mode", 0.4, 0.0, "Room" },  { "mode", 0.6, 1.0, "Hall" },
        { "mode", 1.6, 2.0, "Cave" },  { "mode", 7.0, 2.0, "Cave" },  { "mode", -1.0, 0.0, "Room" },
        { "bypass", 1.0, 1.0, "On" },  { "bypass", 0.3, 0.0, "Off" }, { "bypass", 0.7, 1.0, "On" },
    };

    // Compares three routes to the same step: the stored value, the text of the raw value and the
    // number parsed from that text. For a sent 0.6 on the mode these must be 1, "Hall" and 1, so
    // what the host displays can't differ from what the plug-in uses.
    const auto check = [this] (const Case& c) {
        EXPECT_EQ (value (c.identifier), c.readBack);

        char text[64] = {};
        ASSERT_TRUE (params->value_to_text (plugin, idOf (c.identifier), c.sent, text, sizeof (text)));
        EXPECT_STREQ (text, c.text);

        double parsed = -1.0;
        ASSERT_TRUE (params->text_to_value (plugin, idOf (c.identifier), c.text, &parsed));
        EXPECT_EQ (parsed, c.readBack);
    };

    // Outside processing, through a flush.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("flush: ") + c.identifier + " = " + std::to_string (c.sent));
        setOutsideProcessing (c.identifier, c.sent);
        check (c);
    }

    // With a block, in the middle of it.
    activate();
    ClapStereoBlock block (64);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("process: ") + c.identifier + " = " + std::to_string (c.sent));
        ClapEventLists events;
        events.addParamValue (32, idOf (c.identifier), c.sent);
        // Any status but the error is accepted, as this test is about the values and not about
        // whether sound remains. The new value must be readable as soon as the block returns.
        EXPECT_NE (block.process (*plugin, events), CLAP_PROCESS_ERROR);
        check (c);
    }
}

//==============================================================================
TEST_F (ClapPluginTest, LatencyIsZeroAndTailIsThirtySecondsWhileActive)
{
    const auto* latency = static_cast<const clap_plugin_latency*> (plugin->get_extension (plugin, CLAP_EXT_LATENCY));
    const auto* tail = static_cast<const clap_plugin_tail*> (plugin->get_extension (plugin, CLAP_EXT_TAIL));
    const auto* render = static_cast<const clap_plugin_render*> (plugin->get_extension (plugin, CLAP_EXT_RENDER));
    ASSERT_NE (latency, nullptr);
    ASSERT_NE (tail, nullptr);
    ASSERT_NE (render, nullptr);

    // The tail is given in samples, and an inactive plug-in must answer 0.
    EXPECT_EQ (tail->get (plugin), 0u);

    // Done by hand and not through activate(), because this test needs another sample rate and no
    // processing. The flag is still set, so that TearDown deactivates the plug-in if the test
    // stops early.
    ASSERT_TRUE (plugin->activate (plugin, 44100.0, 32, 256));
    active = true;
    EXPECT_EQ (latency->get (plugin), 0u);
    // 30 s at 44100 samples a second is 1323000. The rate from activate() goes into the result, so
    // another rate needs another number here.
    EXPECT_EQ (tail->get (plugin), 1323000u);
    EXPECT_FALSE (render->has_hard_realtime_requirement (plugin));
    EXPECT_TRUE (render->set (plugin, CLAP_RENDER_OFFLINE));
    EXPECT_TRUE (render->set (plugin, CLAP_RENDER_REALTIME));

    plugin->deactivate (plugin);
    // Without this TearDown would deactivate a second time, and the resulting complaint could fail
    // the test.
    active = false;
    EXPECT_EQ (tail->get (plugin), 0u);
}

TEST_F (ClapPluginTest, ParamEventsApplyFromTheStartOfTheirBlock)
{
    activate();
    ClapStereoBlock block (256);
    // The two channels differ in size and sign, so swapped or summed channels show up in the
    // comparisons below.
    block.inL.assign (256, 0.5f);
    block.inR.assign (256, -0.25f);

    // The plug-in's own bypass, arriving mid-block, governs the whole block: input unchanged.
    ClapEventLists events;
    events.addParamValue (128, idOf ("bypass"), 1.0);
    EXPECT_EQ (block.process (*plugin, events), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (block.outL, block.inL);
    EXPECT_EQ (block.outR, block.inR);
    EXPECT_EQ (value ("bypass"), 1.0);
    EXPECT_TRUE (events.received.empty()); // nothing echoed back to the host
    EXPECT_GE (host.callbackRequests.load(), 1);

    // Dry only at -12 dB output gain, after the gain ramp has settled.
    events.clearInput();
    // All three values are normalised. An output gain of 0.0 is therefore the bottom of its range,
    // -12 dB, and not unity gain, which would be 0.5.
    events.addParamValue (0, idOf ("bypass"), 0.0);
    events.addParamValue (0, idOf ("wetDry"), 0.0);
    events.addParamValue (0, idOf ("outputGainDb"), 0.0);

    // 20 blocks of 256 samples are 5120 samples, about 107 ms at 48 kHz, for the ramp to settle.
    // The events go out with the first block only, since the list is cleared after each pass.
    for (int i = 0; i < 20; ++i)
    {
        block.process (*plugin, events);
        events.clearInput();
    }

    // About 0.251, so the left channel should settle near 0.126 and the right one near -0.063.
    const auto gain = std::pow (10.0f, -12.0f / 20.0f);
    EXPECT_NEAR (block.outL[100], 0.5f * gain, 1.0e-5f);
    EXPECT_NEAR (block.outR[100], -0.25f * gain, 1.0e-5f);

    // Values outside [0, 1] are clamped; values that are not numbers are ignored.
    events.addParamValue (0, idOf ("size"), 7.0);
    events.addParamValue (0, idOf ("damping"), std::nan (""));
    block.process (*plugin, events);
    EXPECT_EQ (value ("size"), 1.0);
    // Damping was not touched before, so an ignored event leaves it at its default: 30 of 100, or
    // 0.3.
    EXPECT_NEAR (value ("damping"), 0.3, 1.0e-6);
}

// Sends a single-sample impulse through a fully wet plug-in and looks for the first output sample
// that isn't zero. With no dry signal in the mix, that sample must come from the wet path and
// can't arrive before the predelay has passed.
TEST_F (ClapPluginTest, RendersTheWetPathAfterThePredelay)
{
    activate (48000.0, 480);
    ClapEventLists events;
    events.addParamValue (0, idOf ("wetDry"), 1.0);
    events.addParamValue (0, idOf ("predelayMs"), normalised (expectedParameters[1], 50.0));

    // Let the first fade-in pass, then send one impulse.
    ClapStereoBlock block (480);
    for (int i = 0; i < 10; ++i)
    {
        block.process (*plugin, events);
        events.clearInput();
    }

    block.inL[0] = 1.0f;
    block.inR[0] = 1.0f;
    EXPECT_EQ (block.process (*plugin, events), CLAP_PROCESS_CONTINUE);

    // Working value of the skewed predelay: 200 × normalised.
    const auto delaySamples = (int)std::lround (48000.0 * 0.2 * normalised (expectedParameters[1], 50.0));
    block.inL[0] = 0.0f;
    block.inR[0] = 0.0f;

    double energy = 0.0;
    int first = -1;

    // The impulse sat at the start of block 0, processed above, so b * 480 + n is the distance
    // from it in samples. With a wait of 4179 samples the first sound is due in block 8 or later.
    for (int b = 1; b < 100; ++b)
    {
        const auto status = block.process (*plugin, events);
        EXPECT_NE (status, CLAP_PROCESS_ERROR);

        for (int n = 0; n < 480; ++n)
        {
            energy += (double)block.outL[(size_t)n] * block.outL[(size_t)n];

            if (first < 0 && block.outL[(size_t)n] != 0.0f)
                first = b * 480 + n;
        }
    }

    EXPECT_GT (energy, 1.0e-4);
    // The delay may come out up to two samples short. If nothing was heard, first is still -1 and
    // this fails too.
    EXPECT_GE (first, delaySamples - 2);
}

TEST_F (ClapPluginTest, ReportsTailWhileSoundMayRemainAndSleepsOnceQuiet)
{
    activate (48000.0, 480);
    ClapEventLists events;
    events.addParamValue (0, idOf ("wetDry"), 1.0);
    events.addParamValue (0, idOf ("predelayMs"), 1.0); // 200 ms before anything comes out
    events.addParamValue (0, idOf ("mode"), 1.0);       // Hall at the shortest decay falls silent
    events.addParamValue (0, idOf ("decaySec"), 0.0);   // within about ten seconds

    ClapStereoBlock block (480);
    block.inL[0] = 1.0f;
    block.inR[0] = 1.0f;
    EXPECT_EQ (block.process (*plugin, events), CLAP_PROCESS_CONTINUE);
    events.clearInput();
    block.inL[0] = 0.0f;
    block.inR[0] = 0.0f;

    // The impulse sits in the predelay while the output is exactly zero: no rest yet. A host
    // may stop and start processing meanwhile; the sound inside survives that.
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ (block.process (*plugin, events), CLAP_PROCESS_TAIL);

    plugin->stop_processing (plugin);
    ASSERT_TRUE (plugin->start_processing (plugin));

    // Guards against a false pass: a plug-in that dropped the impulse, for example when processing
    // was stopped and restarted, would also go quiet and sleep.
    auto heard = false;
    auto sleptAfterBlocks = -1;

    // 4000 blocks of 10 ms, so 40 s at most. The loop ends at the first block that reports sleep
    // and keeps that block's number.
    for (int b = 0; b < 48000 * 40 / 480 && sleptAfterBlocks < 0; ++b)
    {
        const auto status = block.process (*plugin, events);
        heard = heard || std::any_of (block.outL.begin(), block.outL.end(), [] (float x) { return x != 0.0f; });

        if (status == CLAP_PROCESS_SLEEP)
        {
            sleptAfterBlocks = b;
            // Once asleep, the plug-in may not be called again until there is new input, so the
            // block that announces sleep must itself be silent throughout, or the sound would be
            // cut off.
            EXPECT_TRUE (std::all_of (block.outL.begin(), block.outL.end(), [] (float x) { return x == 0.0f; }));
            EXPECT_TRUE (std::all_of (block.outR.begin(), block.outR.end(), [] (float x) { return x == 0.0f; }));
        }
        else
        {
            EXPECT_EQ (status, CLAP_PROCESS_TAIL);
        }
    }

    EXPECT_TRUE (heard);
    ASSERT_GE (sleptAfterBlocks, 0) << "never slept within 40 s of silence";
    // Adds the five silent blocks from before the loop and one because b counts from 0. Sleep at b
    // = 0 would thus mean 60 ms of silent input.
    std::cout << "slept after " << (sleptAfterBlocks + 6) * 10 << " ms of silent input\n";

    // Woken by input, the plug-in works on.
    block.inL[0] = 0.5f;
    EXPECT_EQ (block.process (*plugin, events), CLAP_PROCESS_CONTINUE);
    block.inL[0] = 0.0f;
    EXPECT_EQ (block.process (*plugin, events), CLAP_PROCESS_TAIL);
}

//==============================================================================
TEST_F (ClapPluginTest, StateRoundTripsThroughStreamsOfAnyChunking)
{
    // Host automation just before a save is part of the state.
    setOutsideProcessing ("wetDry", 1.0);
    // For the mode 1.0 is the step Hall, not the top of the range. All three values differ from
    // the defaults, so a load that merely resets the plug-in can't pass.
    setOutsideProcessing ("mode", 1.0);
    setOutsideProcessing ("bypass", 1.0);

    const auto saved = save();
    // Also keeps the four-byte read on the next line within the data.
    ASSERT_GT (saved.size(), 9u);
    EXPECT_EQ (std::string (saved.begin(), saved.begin() + 4), "VC2!");
    EXPECT_NE (std::string (saved.begin(), saved.end()).find ("<Parameters"), std::string::npos);

    // A host that takes three bytes per write gets the same blob.
    ClapMemoryStream slowOut ({}, 3);
    ASSERT_TRUE (state->save (plugin, slowOut.out()));
    EXPECT_EQ (slowOut.data, saved);

    // Moves all three away from the saved values, so that only the load can bring them back.
    setOutsideProcessing ("wetDry", 0.0);
    setOutsideProcessing ("mode", 0.0);
    setOutsideProcessing ("bypass", 0.0);
    const auto rescansBefore = host.valueRescans.load();

    ClapMemoryStream slowIn (saved, 3);
    ASSERT_TRUE (state->load (plugin, slowIn.in()));
    // At three bytes a call, 100 bytes take 34 reads, more than 100 / 3 = 33. When the size
    // divides evenly, one further read is needed to meet the end of the stream, so this also shows
    // that the plug-in reads until the stream ends.
    EXPECT_GT (slowIn.calls, (int)saved.size() / 3);
    EXPECT_EQ (value ("wetDry"), 1.0);
    EXPECT_EQ (value ("mode"), 1.0);
    EXPECT_EQ (value ("bypass"), 1.0);
    // Loading changes values behind the host's back, so the plug-in has to ask the host to read
    // them again.
    EXPECT_GT (host.valueRescans.load(), rescansBefore);
}

TEST_F (ClapPluginTest, RefusesEmptyGarbageAndFailingStreamsUnharmed)
{
    // Neither the default, about 0.64, nor an end of the range, so a refused load that resets or
    // clears the parameter would be noticed.
    setOutsideProcessing ("size", 0.25);
    const auto before = save();

    auto garbage = before;
    // Just the first byte differs, which leaves the rest of the blob well formed; the refusal has
    // to come from the check of the leading four characters.
    garbage[0] = 'X';

    struct Case
    {
        const char* what;
        std::vector<uint8_t> data;
        bool error;
    };

    const Case cases[] = {
        { "empty", {}, false },
        { "garbage", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }, false },
        { "wrong magic", garbage, false },
        { "eight bytes", std::vector<uint8_t> (before.begin(), before.begin() + 8), false },
        { "read error", before, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ClapMemoryStream stream (c.data, 5);
        stream.failWithError = c.error;
        EXPECT_FALSE (state->load (plugin, stream.in()));
        EXPECT_EQ (value ("size"), 0.25);
    }

    ClapMemoryStream failingOut;
    failingOut.failWithError = true;
    EXPECT_FALSE (state->save (plugin, failingOut.out()));

    // Compares the whole blob byte for byte, so damage to any other saved parameter shows up too,
    // not just to the one read in the loop.
    EXPECT_EQ (save(), before);

    activate();
    ClapStereoBlock block (128);
    ClapEventLists events;
    EXPECT_NE (block.process (*plugin, events), CLAP_PROCESS_ERROR);
}

//==============================================================================
TEST_F (ClapPluginTest, ReportsHostMisuseThroughTheHostLog)
{
    ClapStereoBlock block (64);
    ClapEventLists events;
    EXPECT_EQ (block.process (*plugin, events), CLAP_PROCESS_ERROR); // not active

    // A refused activation leaves the plug-in inactive, so the proper one that follows must
    // succeed.
    EXPECT_FALSE (plugin->activate (plugin, 0.0, 1, 64));
    activate (48000.0, 64);
    EXPECT_FALSE (plugin->activate (plugin, 48000.0, 1, 64)); // twice

    // One frame more than the 64 that activate() was given.
    ClapStereoBlock tooLong (65);
    EXPECT_EQ (tooLong.process (*plugin, events), CLAP_PROCESS_ERROR);

    const auto* callbacks = plugin;
    // Gives the plug-in a turn on the main thread before the log is read, as a host does when
    // asked for a callback.
    callbacks->on_main_thread (callbacks);

    // Taking the messages here is also what lets TearDown find an empty log after a test full of
    // deliberate misuse.
    const auto messages = host.takeLogMessages();
    // Looks for a part of any message, so the order of the messages and the words around the text
    // don't matter.
    const auto mentions = [&messages] (const char* text) {
        return std::any_of (messages.begin(), messages.end(),
                            [text] (const std::string& m) { return m.find (text) != std::string::npos; });
    };

    // Destroyed while active: deactivated first, and reported.
    ClapTestHost other;
    const auto* second = factory().create_plugin (&factory(), other.get(), "com.orlith.nimbara");
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (second->init (second));
    ASSERT_TRUE (second->activate (second, 44100.0, 1, 128));
    second->destroy (second);
    const auto otherMessages = other.takeLogMessages();
    ASSERT_EQ (otherMessages.size(), 1u);
    EXPECT_NE (otherMessages[0].find ("destroy() called while the plug-in is active"), std::string::npos);

    EXPECT_TRUE (mentions ("process() called while the plug-in is not active"));
    EXPECT_TRUE (mentions ("invalid sample rate"));
    EXPECT_TRUE (mentions ("already active"));
    EXPECT_TRUE (mentions ("more frames than activate() allowed"));
}

#if defined(__linux__)
TEST_F (ClapModuleTest, RunsItsMessageLoopInAHostThatOffersOne)
{
    // The argument makes this host offer the run loop; the plain host further down leaves it out.
    ClapTestHost host (true);
    const auto* plugin = factory().create_plugin (&factory(), host.get(), "com.orlith.nimbara");
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->init (plugin));

    // After init the plug-in must have registered at least one file descriptor and exactly one
    // timer, through which the host drives its message loop.
    EXPECT_FALSE (host.fds.empty());
    EXPECT_EQ (host.timers.size(), 1u);
    EXPECT_NE (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT), nullptr);
    EXPECT_NE (plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT), nullptr);

    const auto* gui = static_cast<const clap_plugin_gui*> (plugin->get_extension (plugin, CLAP_EXT_GUI));
    ASSERT_NE (gui, nullptr);
    EXPECT_TRUE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_WIN32, false));

    host.pumpRunLoop (*plugin);
    plugin->destroy (plugin);

    // Destroying the plug-in has to withdraw every registration. A host that kept one would go on
    // calling into a plug-in that no longer exists.
    EXPECT_TRUE (host.fds.empty());
    EXPECT_TRUE (host.timers.empty());
    EXPECT_TRUE (host.takeLogMessages().empty());

    // Without the host's loop the editor cannot live on the host's main thread: no gui offered.
    ClapTestHost plainHost;
    const auto* plain = factory().create_plugin (&factory(), plainHost.get(), "com.orlith.nimbara");
    ASSERT_NE (plain, nullptr);
    ASSERT_TRUE (plain->init (plain));
    const auto* plainGui = static_cast<const clap_plugin_gui*> (plain->get_extension (plain, CLAP_EXT_GUI));
    // The extension itself is still returned; the refusal comes from is_api_supported and create.
    // A host that skips the question and calls create at once must be refused as well.
    ASSERT_NE (plainGui, nullptr);
    EXPECT_FALSE (plainGui->is_api_supported (plain, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (plainGui->create (plain, CLAP_WINDOW_API_X11, false));
    plain->destroy (plain);
}
#endif

#if NIMBARA_TEST_HOST_HAS_X11
// What an X server shows of a window: its pixels and size, read back with XGetImage.
struct WindowPicture
{
    // Both stay 0 and the pixels empty when the window could not be read, so callers check for
    // that before they use at().
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB

    // The rows lie one after another from the top, and there is no bounds check: x must be below
    // the width and y below the height.
    uint32_t at (int x, int y) const { return pixels[(size_t)(y * width + x)]; }
    // The plain sum of red, green and blue, from 0 to 765. 0x102030, for example, gives 16 + 32 +
    // 48 = 96.
    static int brightness (uint32_t p) { return (int)((p >> 16) & 0xff) + (int)((p >> 8) & 0xff) + (int)(p & 0xff); }

    // The first and last column of row y brighter than the background: the outlines of the cards
    // at the canvas's left and right edges.
    std::pair<int, int> cardEdges (int y) const
    {
        // Searches inwards from each side and stops at the first hit. If no pixel in the row is
        // bright enough, both results stay -1, which the position checks in the test then reject.
        int left = -1, right = -1;
        for (int x = 0; x < width && left < 0; ++x)
            if (brightness (at (x, y)) > 105)
                left = x;
        for (int x = width - 1; x >= 0 && right < 0; --x)
            if (brightness (at (x, y)) > 105)
                right = x;
        return { left, right };
    }

    // A binary PPM, so reviewers can look at what the X server showed.
    void save (const std::string& path) const
    {
        std::FILE* file = std::fopen (path.c_str(), "wb");
        if (file == nullptr)
            return;
        std::fprintf (file, "P6\n%d %d\n255\n", width, height);
        for (const auto p : pixels)
        {
            // Each cast keeps the lowest eight bits, so after the shifts the bytes come out as
            // red, green and blue, the order that PPM expects.
            const unsigned char rgb[] = { (unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p };
            std::fwrite (rgb, 1, 3, file);
        }
        std::fclose (file);
    }
};

WindowPicture grab (Display* display, Window window)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    WindowPicture picture;
    auto* image =
        XGetImage (display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return picture;

    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.pixels.reserve ((size_t)(picture.width * picture.height));
    // Read row by row to match the indexing in at(). The mask drops whatever the server puts above
    // the 24 colour bits.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels.push_back ((uint32_t)XGetPixel (image, x, y) & 0xffffffu);
    XDestroyImage (image);
    return picture;
}

// The plug-in's own window: the only child of the host's window.
Window embeddedWindow (Display* display, Window parent)
{
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree (display, parent, &root, &parentOfParent, &children, &count);
    // Gives 0 when there is no child, or more than one, as it would be unclear which to take. The
    // id is copied out before the list that Xlib allocated is freed.
    const auto child = count == 1 ? children[0] : 0;
    if (children != nullptr)
        XFree (children);
    return child;
}

// Needs an X server (for example Xvfb); skipped without one.
TEST_F (ClapModuleTest, EmbedsItsEditorInAnX11HostWindow)
{
    // Skipping happens before anything is created, so there is nothing to clean up on that path.
    auto* display = std::getenv ("DISPLAY") != nullptr ? XOpenDisplay (nullptr) : nullptr;

    if (display == nullptr)
        GTEST_SKIP() << "no X display";

    // The atoms a desktop's window manager provides; the framework expects them to exist.
    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);

    // Larger than the biggest editor tested, 2240 x 1360, so the parent never clips the window
    // that is read back.
    const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 2300, 1400, 0, 0, 0);
    XMapWindow (display, parent);
    // Xlib buffers requests. The plug-in reaches the server over its own connection, so the
    // requests for this window must be sent off before it is handed over.
    XFlush (display);

    ClapTestHost host (true);
    const auto* plugin = factory().create_plugin (&factory(), host.get(), "com.orlith.nimbara");
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->init (plugin));

    const auto* gui = static_cast<const clap_plugin_gui*> (plugin->get_extension (plugin, CLAP_EXT_GUI));
    ASSERT_NE (gui, nullptr);

    // Both start at the opposite of the expected answer, so a call that returns true without
    // filling them in fails the checks.
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);

    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->create (plugin, CLAP_WINDOW_API_X11, false)); // one at a time
    // The refused second create has to be reported. Taking the message here also empties the log
    // for the check at the end of the test.
    EXPECT_FALSE (host.takeLogMessages().empty());

    uint32_t width = 0, height = 0;
    // An ASSERT inside the helper only leaves the helper. This wrapper makes such a failure end
    // the test as well.
    ASSERT_NO_FATAL_FAILURE (ClapGuiChecks::expectDesignSizeAtEachScale (*gui, plugin, width, height));

    clap_window window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    ASSERT_TRUE (gui->set_parent (plugin, &window));
    ASSERT_TRUE (gui->show (plugin));

    ASSERT_NO_FATAL_FAILURE (ClapGuiChecks::expectResizeContract (*gui, plugin));

    // Runs the host's loop 40 times with 10 ms pauses, so at least 400 ms, to let the resize and
    // repaint happen. XSync then waits until the server has handled this connection's requests.
    const auto pump = [&] {
        for (int i = 0; i < 40; ++i)
        {
            host.pumpRunLoop (*plugin);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        XSync (display, False);
    };

    // Sizes set through the host's interface, and where the X server shows the canvas: the left
    // column's card starts 16 design pixels in, the right column's ends 16 before the canvas's
    // end, with equal bars either side when the host imposes a wider window.
    const struct
    {
        const char* name;
        double scale;
        uint32_t width, height;
        // The part of the window the design fills, in physical pixels. It is less than the width
        // only for 2000 x 680, where the height limits the canvas to 1120.
        int canvasWidth;
    } sizes[] = {
        { "100", 1.0, 1120, 680, 1120 },           { "75", 1.0, 840, 510, 840 },        { "200", 1.0, 2240, 1360, 2240 },
        { "host-2000x680", 1.0, 2000, 680, 1120 }, { "scale2", 2.0, 2240, 1360, 2240 },
    };
    const auto* shots = std::getenv ("NIMBARA_SCREENSHOT_DIR");

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (size.name);
        // The scale comes first because set_size is in physical pixels: 2240 x 1360 is the design
        // size at scale 2 but double that size at scale 1.
        ASSERT_TRUE (gui->set_scale (plugin, size.scale));
        ASSERT_TRUE (gui->set_size (plugin, size.width, size.height));
        pump();

        uint32_t now = 0, nowHeight = 0;
        ASSERT_TRUE (gui->get_size (plugin, &now, &nowHeight));
        EXPECT_EQ (now, size.width);
        EXPECT_EQ (nowHeight, size.height);

        const auto child = embeddedWindow (display, parent);
        ASSERT_NE (child, 0u);
        const auto picture = grab (display, child);
        EXPECT_EQ (picture.width, (int)size.width);
        EXPECT_EQ (picture.height, (int)size.height);
        std::cout << size.name << ": set_size " << size.width << " x " << size.height << " at scale " << size.scale
                  << ", get_size " << now << " x " << nowHeight << ", X window " << picture.width << " x " << picture.height
                  << "\n";
        // An unreadable window has already failed the size checks above; this only keeps the pixel
        // probes from reading an empty picture.
        if (picture.pixels.empty())
            continue;
        if (shots != nullptr)
            picture.save (std::string (shots) + "/clap-" + size.name + ".ppm");

        // Derived from the canvas, not from the host's scale. At 840 pixels it is 0.75, so the row
        // looked at is 225 and the card should start at column 12. In the 2000-pixel window it is
        // 1 with bars of 440, so the card should start at 456.
        const auto scale = size.canvasWidth / 1120.0;
        const auto bar = ((int)size.width - size.canvasWidth) / 2;
        const auto [left, right] = picture.cardEdges ((int)(300 * scale));
        EXPECT_NEAR (left, bar + 16 * scale, 1.5);
        // Columns run from 0 to width - 1, so this is the distance from the last column to the
        // card's right outline, the mirror image of the left check.
        EXPECT_NEAR (picture.width - 1 - right, bar + 16 * scale, 1.5);

        // The background reaches every corner of the window: dark blue-grey, never black (the
        // bottom right is the corner resizer's, so that probe stays above it).
        for (const auto& corner : { std::pair<int, int> (2, 2),
                                    { picture.width - 3, 2 },
                                    { 2, picture.height - 3 },
                                    { picture.width - 3, picture.height - 40 } })
        {
            const auto p = picture.at (corner.first, corner.second);
            EXPECT_GT (WindowPicture::brightness (p), 15) << corner.first << ", " << corner.second;
            EXPECT_LT (WindowPicture::brightness (p), 110) << corner.first << ", " << corner.second;
        }
    }

    // The framework's message loop runs inside this host: its X11 connection is among the fds.
    EXPECT_GE (host.fds.size(), 2u);

    EXPECT_TRUE (gui->hide (plugin));
    gui->destroy (plugin);
    // Destroying the gui must take its window out of the host's window while the plug-in itself
    // lives on.
    EXPECT_EQ (embeddedWindow (display, parent), 0u);
    plugin->destroy (plugin);

    // This test creates its own host, so the checks for leftover registrations and complaints are
    // made here and not by a fixture.
    EXPECT_TRUE (host.fds.empty());
    EXPECT_TRUE (host.takeLogMessages().empty());

    // Last of all, since the plug-in's window lived inside this one and had to be gone first.
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
}
#endif
} // namespace

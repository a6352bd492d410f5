// Loads the built Nimbara.vst3 through the framework's VST3 hosting, as a DAW would, and checks
// what a VST3 host sees.

#include <juce_audio_processors/juce_audio_processors.h>

#include "XLibraryPin.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#if JUCE_DEBUG && (JUCE_LINUX || JUCE_BSD)
    #include <unistd.h>
#endif

namespace
{
juce::File bundle()
{
    if (const auto* fromEnvironment = std::getenv ("NIMBARA_VST3_MODULE"))
        return juce::File (fromEnvironment);

    // <bundle>/Contents/x86_64-linux/Nimbara.so
    return juce::File (NIMBARA_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

// The VST3 client's id for a parameter identifier: its 32-bit string hash, top bit cleared.
juce::String expectedId (const char* identifier)
{
    uint32_t hash = 0;

    for (const auto* c = identifier; *c != 0; ++c)
        hash = hash * 31u + (uint32_t)(unsigned char)*c;

    return juce::String (hash & 0x7fffffffu);
}

// The id the client gives its own host bypass: the characters "byps" as a 32-bit word.
const juce::String hostBypassId = juce::String (0x62797073u);

const char* const identifiers[] = { "mode",      "predelayMs",  "decaySec",     "size",      "diffusion", "lowCutHz",
                                    "highCutHz", "damping",     "epicEngine",   "modRateHz", "modDepth",  "stereoWidth",
                                    "wetDry",    "inputGainDb", "outputGainDb", "bypass" };

const char* const names[] = { "Reverb Mode", "Predelay",   "Decay Time",  "Space Size", "Diffusion", "Low Cut",
                              "High Cut",    "Damping",    "Epic Engine", "Mod Rate",   "Mod Depth", "Stereo Width",
                              "Mix",         "Input Gain", "Output Gain", "Bypass" };

// A Debug build of the framework reports a failed jassert as a line "JUCE Assertion failure in
// FILE:LINE" on stderr and carries on when no debugger is attached; the plug-in's own copy of the
// framework does the same. While it exists, this sends stderr to a file of its own and then
// passes it on, and lists the assertion lines. Elsewhere assertions are compiled out or reported
// another way, and it lists none.
class AssertionWatch
{
public:
    AssertionWatch()
    {
#if JUCE_DEBUG && (JUCE_LINUX || JUCE_BSD)
        std::fflush (stderr);
        if (log != nullptr)
        {
            saved = ::dup (STDERR_FILENO);
            ::dup2 (::fileno (log), STDERR_FILENO);
        }
#endif
    }

    ~AssertionWatch()
    {
        stop();
        if (log != nullptr)
            std::fclose (log);
    }

    // Stops watching and returns the assertion lines written meanwhile.
    juce::StringArray stop()
    {
        juce::StringArray failures;
#if JUCE_DEBUG && (JUCE_LINUX || JUCE_BSD)
        if (saved < 0)
            return failures;

        std::cerr.flush();
        std::fflush (stderr);
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);
        saved = -1;

        std::string text;
        std::rewind (log);
        for (int c; (c = std::fgetc (log)) != EOF;)
            text += static_cast<char> (c);
        std::cerr << text;

        for (const auto& line : juce::StringArray::fromLines (juce::String (text)))
            if (line.contains ("JUCE Assertion failure"))
                failures.add (line.trim());
#endif
        return failures;
    }

private:
    std::FILE* log = std::tmpfile();
    int saved = -1;

    JUCE_DECLARE_NON_COPYABLE (AssertionWatch)
};

class Vst3HostTest : public testing::Test
{
public:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile (types, bundle().getFullPathName());
    }

    static void TearDownTestSuite()
    {
        types.clear();
        format.reset();
    }

protected:
    void SetUp() override
    {
        ASSERT_EQ (types.size(), 1);

        juce::String error;
        instance = format->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    // Nothing a host does here may trip an assertion of the plug-in or of the hosting (Debug builds).
    void TearDown() override
    {
        instance.reset();
        const auto failures = assertions.stop();
        EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
    }

    juce::AudioProcessorParameter* parameter (const char* identifier) const
    {
        for (auto* p : instance->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == expectedId (identifier))
                    return p;

        return nullptr;
    }

    void prepare()
    {
        instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
    }

    // Sets a value as a host's automation does, and lets a block carry it to the processor.
    void set (juce::AudioProcessorParameter& p, float value) { p.setValueNotifyingHost (value); }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 480;

    static std::unique_ptr<juce::VST3PluginFormat> format;
    static juce::OwnedArray<juce::PluginDescription> types;
    AssertionWatch assertions; // before the instance, so it watches it from start to end
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

std::unique_ptr<juce::VST3PluginFormat> Vst3HostTest::format;
juce::OwnedArray<juce::PluginDescription> Vst3HostTest::types;

TEST_F (Vst3HostTest, ModuleDescribesOneStereoReverbEffect)
{
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "Nimbara");
    EXPECT_EQ (d.manufacturerName, "Orlith");
    EXPECT_EQ (d.version, NIMBARA_VERSION);
    EXPECT_EQ (d.category, "Fx|Reverb");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

// What a host reads from the module's factory itself: the framework's hosting keeps only part of it.
TEST (Vst3Module, FactoryOffersTheAudioModuleAndItsController)
{
    using namespace Steinberg;
    AssertionWatch assertions;

    // The module binary inside the bundle (Contents/<architecture>/Nimbara.so or .vst3).
    const auto binaries =
        bundle().getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "Nimbara.so;Nimbara.vst3");
    ASSERT_EQ (binaries.size(), 1);

    juce::DynamicLibrary library;
    ASSERT_TRUE (library.open (binaries[0].getFullPathName()));

    using FactoryFunction = IPluginFactory* (*)();
    const auto getFactory = (FactoryFunction)library.getFunction ("GetPluginFactory");
    ASSERT_NE (getFactory, nullptr);

#if JUCE_WINDOWS
    using EntryFunction = bool (*)();
    const auto entry = (EntryFunction)library.getFunction ("InitDll");
    const auto exit = (EntryFunction)library.getFunction ("ExitDll");
    ASSERT_TRUE (entry != nullptr && exit != nullptr);
    ASSERT_TRUE (entry());
#else
    using EntryFunction = bool (*) (void*);
    using ExitFunction = bool (*)();
    const auto entry = (EntryFunction)library.getFunction ("ModuleEntry");
    const auto exit = (ExitFunction)library.getFunction ("ModuleExit");
    ASSERT_TRUE (entry != nullptr && exit != nullptr);
    ASSERT_TRUE (entry (library.getNativeHandle()));
#endif

    {
        IPtr<IPluginFactory> factory (getFactory(), false);
        ASSERT_NE (factory, nullptr);

        PFactoryInfo info;
        ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
        EXPECT_STREQ (info.vendor, "Orlith");
        EXPECT_STREQ (info.url, "https://orlith.com");
        EXPECT_STREQ (info.email, "");
        EXPECT_NE (info.flags & PFactoryInfo::kUnicode, 0);

        FUnknownPtr<IPluginFactory2> factory2 (factory);
        ASSERT_TRUE (factory2);
        ASSERT_EQ (factory->countClasses(), 2);

        struct Expected
        {
            const char* category;
            uint32 word2;
        };

        const Expected classes[] = { { "Audio Module Class", 0x9182FAEBu }, { "Component Controller Class", 0x1234ABCDu } };
        TUID componentId {}, controllerId {};

        for (int32 i = 0; i < 2; ++i)
        {
            SCOPED_TRACE (classes[i].category);
            PClassInfo2 c;
            ASSERT_EQ (factory2->getClassInfo2 (i, &c), kResultOk);
            EXPECT_STREQ (c.category, classes[i].category);
            EXPECT_STREQ (c.name, "Nimbara");
            EXPECT_STREQ (c.subCategories, "Fx|Reverb");
            EXPECT_STREQ (c.vendor, "Orlith");
            EXPECT_STREQ (c.version, NIMBARA_VERSION);
            EXPECT_STREQ (c.sdkVersion, "VST 3.7.2");
            EXPECT_EQ (c.classFlags, 0u);
            EXPECT_EQ (c.cardinality, (int32)PClassInfo::kManyInstances);

            const auto id = FUID::fromTUID (c.cid);
            EXPECT_EQ (id.getLong1(), 0xABCDEF01u);
            EXPECT_EQ (id.getLong2(), classes[i].word2);
            EXPECT_EQ (id.getLong3(), 0x4F726C68u); // "Orlh"
            EXPECT_EQ (id.getLong4(), 0x4E6D6272u); // "Nmbr"

            std::memcpy (i == 0 ? componentId : controllerId, c.cid, sizeof (TUID));
        }

        // Component and controller, connected as a host does; the controller's one unit holds one
        // program list with one unnamed program.
        Vst::IComponent* rawComponent = nullptr;
        Vst::IEditController* rawController = nullptr;
        ASSERT_EQ (factory->createInstance (componentId, Vst::IComponent::iid, (void**)&rawComponent), kResultOk);
        IPtr<Vst::IComponent> component (rawComponent, false);
        ASSERT_EQ (factory->createInstance (controllerId, Vst::IEditController::iid, (void**)&rawController), kResultOk);
        IPtr<Vst::IEditController> controller (rawController, false);
        ASSERT_EQ (component->initialize (nullptr), kResultOk);
        ASSERT_EQ (controller->initialize (nullptr), kResultOk);

        FUnknownPtr<Vst::IConnectionPoint> componentConnection (component), controllerConnection (controller);
        ASSERT_TRUE (componentConnection && controllerConnection);
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);

        EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 0);
        EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 0);

        {
            FUnknownPtr<Vst::IUnitInfo> units (controller);
            ASSERT_TRUE (units);
            EXPECT_EQ (units->getUnitCount(), 1);
            ASSERT_EQ (units->getProgramListCount(), 1);

            Vst::ProgramListInfo list {};
            ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
            EXPECT_EQ (list.programCount, 1);

            Vst::String128 name {};
            ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
            EXPECT_EQ (name[0], 0);
        }

        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
        controller->terminate();
        component->terminate();
    }

    EXPECT_TRUE (exit());
    const auto failures = assertions.stop();
    EXPECT_TRUE (failures.isEmpty()) << failures.joinIntoString ("\n");
}

TEST_F (Vst3HostTest, InstanceHasStereoBusesAndNoMidi)
{
    EXPECT_EQ (instance->getName(), "Nimbara");
    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());

    // No program-change parameter: the framework's hosting lists no programs (the module's one
    // unnamed program is checked through its unit information above).
    EXPECT_EQ (instance->getNumPrograms(), 0);
}

TEST_F (Vst3HostTest, ListsSixteenParametersAndTheHostBypass)
{
    const auto& ps = instance->getParameters();
    ASSERT_EQ (ps.size(), 17);

    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE (identifiers[i]);
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (ps[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), expectedId (identifiers[i]));
        EXPECT_EQ (ps[i]->getName (100), names[i]);
        EXPECT_TRUE (ps[i]->isAutomatable());
    }

    // The client's own host bypass comes last; the plug-in's "bypass" stays an ordinary one.
    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    EXPECT_EQ (hostBypass, ps[16]);
    EXPECT_EQ (hostBypass->getName (100), "Bypass");
    EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter&> (*hostBypass).getParameterID(), hostBypassId);
    EXPECT_NE (parameter ("bypass"), hostBypass);

    const auto bypassSwitches = std::count_if (ps.begin(), ps.end(), [] (auto* p) { return p->getName (100) == "Bypass"; });
    EXPECT_EQ (bypassSwitches, 2);
}

TEST_F (Vst3HostTest, ReportsTailAndLatency)
{
    prepare();
    EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 30.0);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    instance->releaseResources();
}

TEST_F (Vst3HostTest, RendersTheReverbAndPassesInputWhenTheHostBypasses)
{
    prepare();
    auto* mix = parameter ("wetDry");
    auto* predelay = parameter ("predelayMs");
    ASSERT_NE (mix, nullptr);
    ASSERT_NE (predelay, nullptr);
    set (*mix, 1.0f);
    set (*predelay, 0.5f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Past the first fade-in, then one impulse and silence.
    for (int b = 0; b < 10; ++b)
    {
        buffer.clear();
        instance->processBlock (buffer, midi);
    }

    double energyAfterImpulse = 0.0;

    for (int b = 0; b < 200; ++b)
    {
        buffer.clear();

        if (b == 0)
        {
            buffer.setSample (0, 0, 1.0f);
            buffer.setSample (1, 0, 1.0f);
        }

        instance->processBlock (buffer, midi);

        for (int n = (b == 0 ? 1 : 0); n < blockSize; ++n)
            energyAfterImpulse += (double)buffer.getSample (0, n) * buffer.getSample (0, n);
    }

    EXPECT_GT (energyAfterImpulse, 1.0e-4) << "no wet signal after the impulse";

    // Host bypass: the input leaves untouched.
    instance->getBypassParameter()->setValueNotifyingHost (1.0f);
    juce::Random random (42);

    for (int b = 0; b < 4; ++b)
    {
        juce::AudioBuffer<float> input (2, blockSize);

        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < blockSize; ++n)
                input.setSample (c, n, random.nextFloat() * 2.0f - 1.0f);

        buffer.makeCopyOf (input);
        instance->processBlock (buffer, midi);

        if (b > 0) // the first block carries the switch
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < blockSize; ++n)
                    ASSERT_EQ (buffer.getSample (c, n), input.getSample (c, n)) << "channel " << c << " sample " << n;
    }

    instance->releaseResources();
}

TEST_F (Vst3HostTest, StateRoundTripsThroughTheHost)
{
    auto* size = parameter ("size");
    auto* mode = parameter ("mode");
    auto* bypass = parameter ("bypass");
    ASSERT_NE (size, nullptr);
    ASSERT_NE (mode, nullptr);
    ASSERT_NE (bypass, nullptr);

    set (*size, 0.25f);
    set (*mode, 1.0f);
    set (*bypass, 1.0f);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    set (*size, 0.9f);
    set (*mode, 0.0f);
    set (*bypass, 0.0f);

    instance->setStateInformation (saved.getData(), (int)saved.getSize());
    EXPECT_NEAR (size->getValue(), 0.25f, 1.0e-6f);
    EXPECT_EQ (mode->getValue(), 1.0f);
    EXPECT_EQ (bypass->getValue(), 1.0f);

    // A fresh instance restores it as well, as when a project is reopened.
    juce::String error;
    auto other = format->createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    ASSERT_NE (other, nullptr) << error;
    other->setStateInformation (saved.getData(), (int)saved.getSize());

    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (other->getParameters()[i]->getValue(), instance->getParameters()[i]->getValue(), 1.0e-6f)
            << identifiers[i];
}

// Needs an X server (for example Xvfb); skipped without one. The framework's own hosting puts the
// plug-in's view in a window of this process and talks to it through IPlugView: canResize,
// checkSizeConstraint and onSize when the window is resized, setContentScaleFactor when the host
// scales.
TEST_F (Vst3HostTest, EditorOpensResizesAtItsRatioAndScalesOnce)
{
    // Asks the framework, not DISPLAY: ctest gives the tests a DISPLAY no server answers.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no X display";

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    const auto settle = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (150); };
    settle();

    // The framework's window asks checkSizeConstraint only of a view whose canResize is true, so
    // the sizes below coming back constrained, not refused, show both.
    EXPECT_EQ (editor->getWidth(), 1120);
    EXPECT_EQ (editor->getHeight(), 680);

    // Window sizes a user or host might ask for, and what checkSizeConstraint lets through.
    const struct
    {
        int width, height, expectedWidth, expectedHeight;
    } sizes[] = {
        { 2000, 680, 1120, 680 },   { 1500, 1500, 1500, 911 }, { 100, 100, 840, 510 },
        { 5000, 5000, 2240, 1360 }, { 840, 510, 840, 510 },    { 1120, 680, 1120, 680 },
    };
    for (const auto& size : sizes)
    {
        editor->setSize (size.width, size.height);
        settle();
        EXPECT_EQ (editor->getWidth(), size.expectedWidth) << size.width << " x " << size.height;
        EXPECT_EQ (editor->getHeight(), size.expectedHeight) << size.width << " x " << size.height;
        std::cout << "asked " << size.width << " x " << size.height << ", view constrained to " << editor->getWidth()
                  << " x " << editor->getHeight() << "\n";
    }

    // A host scale of 2 doubles the view once: not the editor's own scale on top of the host's.
    editor->setScaleFactor (2.0f);
    settle();
    EXPECT_EQ (editor->getWidth(), 2240);
    EXPECT_EQ (editor->getHeight(), 1360);
    std::cout << "content scale 2: view " << editor->getWidth() << " x " << editor->getHeight() << "\n";

    editor->setSize (2000, 2000); // physical pixels at scale 2: 1000 x 1000 of the editor's own
    settle();
    EXPECT_EQ (editor->getWidth(), 2000);
    EXPECT_NEAR (editor->getHeight(), 1214, 1); // 607.1 of its own, rounded up to whole pixels

    editor->setScaleFactor (1.0f);
    settle();
    EXPECT_EQ (editor->getWidth(), 1000); // the same size of its own, now in fewer pixels
    EXPECT_NEAR (editor->getHeight(), 607, 1);
    std::cout << "content scale back to 1: view " << editor->getWidth() << " x " << editor->getHeight() << "\n";

    editor.reset();
    EXPECT_EQ (instance->getActiveEditor(), nullptr);
}

// The framework's VST3 client on Linux makes and deletes the editor on the host's thread while it
// holds the message manager's lock: the plug-in's message thread stays a thread of its own until a
// window attaches the view to the host's run loop, and a validator never attaches one. Opening and
// closing the editor either way trips no assertion (the fixture checks that in a Debug build).
TEST_F (Vst3HostTest, EditorOpensAndClosesShownOrNeverAttached)
{
    // Shown last: the framework's X11 embedding may leave a message behind for the window it
    // deleted, and nothing here dispatches messages after that. Shown only where there is a display.
    const auto hasDisplay = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    for (const auto shown : { false, true })
    {
        if (shown && ! hasDisplay)
            break;
        SCOPED_TRACE (shown ? "shown" : "never attached");
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        if (shown)
        {
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
        }

        editor.reset();
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }
}
} // namespace

int main (int argc, char** argv)
{
    pinXLibrary();
    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

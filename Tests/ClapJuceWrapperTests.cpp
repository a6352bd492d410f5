// The CLAP wrapper in-process: the paths between the editor's side of the parameters and the
// host, which a host outside the process cannot reach.

#include "Clap/ClapJuceWrapper.h"
#include "Clap/ClapPluginFactory.h"
#include "ClapHost/ClapTestHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <new>

namespace
{
class RecordingListener : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged (int, float newValue) override
    {
        ++calls;
        last = newValue;
    }

    void parameterGestureChanged (int, bool) override {}

    int calls = 0;
    float last = -1.0f;
};

// Runs out of memory whenever it is told of a value, as an editor's attachment might.
class FailingListener : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged (int, float) override { throw std::bad_alloc(); }
    void parameterGestureChanged (int, bool) override {}
};

class ClapWrapperTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto& factory =
            *static_cast<const clap_plugin_factory*> (ClapPluginFactory::getFactory (CLAP_PLUGIN_FACTORY_ID));
        plugin = factory.create_plugin (&factory, host.get(), ClapPluginFactory::getDescriptor().id);
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (plugin->init (plugin));

        params = static_cast<const clap_plugin_params*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        processor = &ClapJuceWrapper::fromPlugin (plugin)->getProcessor();
        decay = findParameter ("decaySec");
        ASSERT_NE (decay, nullptr);
        events.received.reserve (64); // the recording host must not allocate inside process
    }

    void TearDown() override
    {
        if (active)
        {
            plugin->stop_processing (plugin);
            plugin->deactivate (plugin);
        }

        plugin->destroy (plugin);
        EXPECT_TRUE (host.takeLogMessages().empty());
    }

    juce::AudioProcessorParameter* findParameter (const char* identifier) const
    {
        for (auto* p : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (withId->getParameterID() == identifier)
                    return p;

        return nullptr;
    }

    void activate()
    {
        ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 256));
        ASSERT_TRUE (plugin->start_processing (plugin));
        active = true;
    }

    // As the editor's knob does: a gesture around a value.
    void dragDecayTo (float value)
    {
        decay->beginChangeGesture();
        decay->setValueNotifyingHost (value);
        decay->endChangeGesture();
    }

    void expectDecayGestureEvents (float value)
    {
        const auto id = ClapJuceWrapper::parameterIdFor ("decaySec");
        ASSERT_EQ (events.received.size(), 3u);
        EXPECT_EQ (events.received[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        EXPECT_EQ (events.received[1].type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_EQ (events.received[2].type, CLAP_EVENT_PARAM_GESTURE_END);

        for (const auto& e : events.received)
            EXPECT_EQ (e.id, id);

        EXPECT_FLOAT_EQ ((float)events.received[1].value, value);
    }

    ClapTestHost host { true };
    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    juce::AudioProcessor* processor = nullptr;
    juce::AudioProcessorParameter* decay = nullptr;
    ClapEventLists events;
    bool active = false;
};

TEST_F (ClapWrapperTest, EditorChangesReachTheHostThroughAFlush)
{
    dragDecayTo (0.75f);
    EXPECT_EQ (host.flushRequests.load(), 3);

    params->flush (plugin, events.in(), events.out());
    expectDecayGestureEvents (0.75f);

    events.received.clear();
    params->flush (plugin, events.in(), events.out());
    EXPECT_TRUE (events.received.empty());
}

TEST_F (ClapWrapperTest, EditorChangesLeaveWithTheNextProcessWithoutAllocating)
{
    activate();
    dragDecayTo (0.25f);

    ClapStereoBlock block (256);
    clap_process_status status = CLAP_PROCESS_ERROR;
    {
        const CountAllocations allocations;
        status = block.process (*plugin, events);
        EXPECT_EQ (allocations.count(), 0);
    }

    EXPECT_NE (status, CLAP_PROCESS_ERROR);
    expectDecayGestureEvents (0.25f);
}

TEST_F (ClapWrapperTest, EditorChoicesAndSwitchesReachTheHostAsWholeSteps)
{
    struct Case
    {
        const char* identifier;
        float normalised;
        double sent;
    };

    const Case cases[] = { { "mode", 1.0f, 2.0 }, { "mode", 0.5f, 1.0 }, { "mode", 0.0f, 0.0 }, { "bypass", 1.0f, 1.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.identifier);
        auto* parameter = findParameter (c.identifier);
        ASSERT_NE (parameter, nullptr);

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (c.normalised);
        parameter->endChangeGesture();

        events.received.clear();
        params->flush (plugin, events.in(), events.out());
        ASSERT_EQ (events.received.size(), 3u);
        EXPECT_EQ (events.received[1].type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_EQ (events.received[1].id, ClapJuceWrapper::parameterIdFor (c.identifier));
        EXPECT_EQ (events.received[1].value, c.sent);
    }
}

TEST_F (ClapWrapperTest, HostChangesReachListenersOnTheMainThreadWithoutEcho)
{
    activate();

    RecordingListener listener;
    decay->addListener (&listener);

    events.addParamValue (0, ClapJuceWrapper::parameterIdFor ("decaySec"), 0.6);
    ClapStereoBlock block (256);
    {
        const CountAllocations allocations;
        block.process (*plugin, events);
        EXPECT_EQ (allocations.count(), 0);
    }

    // Applied to the processor at once (snapped to the parameter's step); listeners (the
    // editor) hear of it on the main thread.
    EXPECT_NEAR (decay->getValue(), 0.6f, 0.001f);
    EXPECT_EQ (listener.calls, 0);
    EXPECT_EQ (host.callbackRequests.load(), 1);

    plugin->on_main_thread (plugin);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (listener.last, decay->getValue());

    // The host is not told back about its own change.
    events.clearInput();
    block.process (*plugin, events);
    EXPECT_TRUE (events.received.empty());
    EXPECT_EQ (host.flushRequests.load(), 0);

    decay->removeListener (&listener);
}

TEST_F (ClapWrapperTest, FailuresInsideStateCallsReachTheHostAsFalseAndALogLine)
{
    const auto decayId = ClapJuceWrapper::parameterIdFor ("decaySec");
    const auto* state = static_cast<const clap_plugin_state*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    ClapMemoryStream saved;
    ASSERT_TRUE (state->save (plugin, saved.out()));

    events.addParamValue (0, decayId, 0.3);
    params->flush (plugin, events.in(), events.out());

    FailingListener failing;
    decay->addListener (&failing);

    // A load tells the listeners of every value it changes.
    ClapMemoryStream in (saved.data);
    EXPECT_FALSE (state->load (plugin, in.in()));

    // A save first hands host automation that is still waiting to the listeners.
    activate();
    events.clearInput();
    events.addParamValue (0, decayId, 0.6);
    ClapStereoBlock block (256);
    block.process (*plugin, events);

    ClapMemoryStream out;
    EXPECT_FALSE (state->save (plugin, out.out()));

    decay->removeListener (&failing);
    const auto messages = host.takeLogMessages();
    ASSERT_EQ (messages.size(), 2u);
    EXPECT_EQ (messages[0], "Nimbara: state.load() failed: std::bad_alloc");
    EXPECT_EQ (messages[1], "Nimbara: state.save() failed: std::bad_alloc");

    // The instance works on.
    EXPECT_NE (block.process (*plugin, events), CLAP_PROCESS_ERROR);
    EXPECT_TRUE (state->save (plugin, out.out()));
}

TEST_F (ClapWrapperTest, FailuresInCallsThatMayRunOnTheAudioThreadAreToldFromTheMainThread)
{
    FailingListener failing;
    decay->addListener (&failing);

    // Inactive, a flush tells the listeners at once.
    events.addParamValue (0, ClapJuceWrapper::parameterIdFor ("decaySec"), 0.6);
    params->flush (plugin, events.in(), events.out());
    decay->removeListener (&failing);

    EXPECT_TRUE (host.takeLogMessages().empty());
    ASSERT_GE (host.callbackRequests.load(), 1);

    plugin->on_main_thread (plugin);
    const auto messages = host.takeLogMessages();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0], "Nimbara: params.flush() failed: an exception on the audio thread");
}
} // namespace

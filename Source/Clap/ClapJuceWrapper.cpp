#include "Clap/ClapJuceWrapper.h"

#include "Clap/ClapEditorHolder.h"
#include "Core/SafeXml.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <set>

namespace
{
// Whether this thread is inside process() or an active flush(): request_flush must not be called
// from there, and the events queued meanwhile leave with that very call.
thread_local bool insideAudioCall = false;

// Larger states are not ours; a stream that never ends must not exhaust memory.
constexpr size_t maximumStateBytes = 64u * 1024u * 1024u;

// Buffers beyond this are refused rather than allocated (about 22 s at 48 kHz, 16 MB).
constexpr uint32_t maximumBlockFrames = 1u << 20;

#if JUCE_WINDOWS
constexpr const char* platformWindowApi = CLAP_WINDOW_API_WIN32;
constexpr bool hasPlatformWindowApi = true;
#elif JUCE_LINUX || JUCE_BSD
constexpr const char* platformWindowApi = CLAP_WINDOW_API_X11;
constexpr bool hasPlatformWindowApi = true;
#else
constexpr const char* platformWindowApi = nullptr;
constexpr bool hasPlatformWindowApi = false;
#endif

ClapJuceWrapper& wrapper (const clap_plugin* plugin) noexcept
{
    return *ClapJuceWrapper::fromPlugin (plugin);
}

bool isSameString (const char* a, const char* b) noexcept
{
    return a != nullptr && b != nullptr && std::strcmp (a, b) == 0;
}

juce::String parameterIdentifier (const juce::AudioProcessorParameter& parameter)
{
    if (const auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return withId->getParameterID();

    return juce::String (parameter.getParameterIndex());
}

template <typename Event>
clap_event_header makeHeader (uint16_t type) noexcept
{
    clap_event_header header {};
    header.size = (uint32_t) sizeof (Event);
    header.time = 0;
    header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    header.type = type;
    header.flags = 0;
    return header;
}

struct InputChannel
{
    const float* data = nullptr;
    bool constant = false;
};

InputChannel inputChannel (const clap_process& process, uint32_t channel) noexcept
{
    if (process.audio_inputs == nullptr || process.audio_inputs_count == 0)
        return {};

    const auto& port = process.audio_inputs[0];

    if (port.data32 == nullptr || channel >= port.channel_count)
        return {};

    return { port.data32[channel], channel < 64 && (port.constant_mask & (uint64_t { 1 } << channel)) != 0 };
}
} // namespace

//==============================================================================
ClapJuceWrapper::ClapJuceWrapper (const clap_host& h, const clap_plugin_descriptor& descriptor)
    : host (h), eventLoop (h)
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor.reset (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    jassert (processor != nullptr);

    processor->enableAllBuses();

    for (auto* parameter : processor->getParameters())
    {
        parameters.push_back (parameter);
        parameterIds.push_back (parameterIdFor (parameterIdentifier (*parameter)));
    }

    // Two identifiers hashing alike would make a parameter unreachable in both formats.
    jassert (std::set<clap_id> (parameterIds.begin(), parameterIds.end()).size() == parameterIds.size());

    changedByHost = std::make_unique<std::atomic<bool>[]> (parameters.size());

    for (size_t i = 0; i < parameters.size(); ++i)
        changedByHost[i].store (false);

    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin* p) { return wrapper (p).init(); };
    plugin.destroy = [] (const clap_plugin* p)
    {
        auto* self = &wrapper (p);
        self->destroy();
        delete self;
    };
    plugin.activate = [] (const clap_plugin* p, double rate, uint32_t minFrames, uint32_t maxFramesCount)
    { return wrapper (p).activate (rate, minFrames, maxFramesCount); };
    plugin.deactivate = [] (const clap_plugin* p) { wrapper (p).deactivate(); };
    plugin.start_processing = [] (const clap_plugin* p) { return wrapper (p).startProcessing(); };
    plugin.stop_processing = [] (const clap_plugin* p) { wrapper (p).stopProcessing(); };
    plugin.reset = [] (const clap_plugin* p) { wrapper (p).reset(); };
    plugin.process = [] (const clap_plugin* p, const clap_process* process) -> clap_process_status
    {
        if (process == nullptr)
            return CLAP_PROCESS_ERROR;

        return wrapper (p).process (*process);
    };
    plugin.get_extension = [] (const clap_plugin* p, const char* id) { return wrapper (p).getExtension (id); };
    plugin.on_main_thread = [] (const clap_plugin* p) { wrapper (p).onMainThread(); };
}

ClapJuceWrapper::~ClapJuceWrapper()
{
    editorHolder.reset();

    if (initialised)
        processor->removeListener (this);

    // The processor goes while the framework's message loop still runs, as in its own clients.
    processor.reset();
    eventLoop.detach();
}

ClapJuceWrapper* ClapJuceWrapper::fromPlugin (const clap_plugin* p) noexcept
{
    jassert (p != nullptr && p->plugin_data != nullptr);
    return static_cast<ClapJuceWrapper*> (p->plugin_data);
}

clap_id ClapJuceWrapper::parameterIdFor (const juce::String& parameterIdentifier) noexcept
{
    return static_cast<clap_id> (parameterIdentifier.hashCode()) & 0x7fffffffu;
}

//==============================================================================
bool ClapJuceWrapper::init()
{
    if (initialised)
    {
        reportMisuse ("init() called twice");
        return true;
    }

    auto extension = [this] (const char* id) -> const void*
    { return host.get_extension != nullptr ? host.get_extension (&host, id) : nullptr; };

    hostLog = static_cast<const clap_host_log*> (extension (CLAP_EXT_LOG));
    hostThreadCheck = static_cast<const clap_host_thread_check*> (extension (CLAP_EXT_THREAD_CHECK));
    hostParams = static_cast<const clap_host_params*> (extension (CLAP_EXT_PARAMS));
    hostState = static_cast<const clap_host_state*> (extension (CLAP_EXT_STATE));
    hostGui = static_cast<const clap_host_gui*> (extension (CLAP_EXT_GUI));

    if (hostLog != nullptr && hostLog->log == nullptr)
        hostLog = nullptr;

    if (hostThreadCheck != nullptr && hostThreadCheck->is_main_thread == nullptr)
        hostThreadCheck = nullptr;

    checkMainThread ("init()");

    eventLoop.attach();
    processor->addListener (this);
    initialised = true;
    return true;
}

void ClapJuceWrapper::destroy()
{
    checkMainThread ("destroy()");

    if (active.load())
    {
        reportMisuse ("destroy() called while the plug-in is active");
        deactivate();
    }

    editorHolder.reset();
    reportPendingMisuse();
}

bool ClapJuceWrapper::activate (double rate, uint32_t minFrames, uint32_t maxFramesCount)
{
    checkMainThread ("activate()");

    if (active.load())
    {
        reportMisuse ("activate() called while the plug-in is already active");
        return false;
    }

    if (! std::isfinite (rate) || rate <= 0.0 || maxFramesCount == 0 || minFrames > maxFramesCount)
    {
        reportMisuse ("activate() called with an invalid sample rate or frame range");
        return false;
    }

    if (maxFramesCount > maximumBlockFrames)
    {
        reportMisuse ("activate() asked for blocks larger than the plug-in supports");
        return false;
    }

    for (auto& channel : channelStorage)
        channel.assign (maxFramesCount, 0.0f);

    sampleRate = rate;
    maxFrames = maxFramesCount;
    quietSamples = 0;

    processor->setRateAndBufferSizeDetails (rate, (int) maxFramesCount);
    processor->prepareToPlay (rate, (int) maxFramesCount);

    processing.store (false);
    active.store (true);
    return true;
}

void ClapJuceWrapper::deactivate()
{
    checkMainThread ("deactivate()");

    if (! active.load())
    {
        reportMisuse ("deactivate() called while the plug-in is not active");
        return;
    }

    active.store (false);
    processing.store (false);
    processor->releaseResources();
    reportPendingMisuse();
    forwardHostChangesToListeners();
}

bool ClapJuceWrapper::startProcessing()
{
    if (! active.load())
    {
        noteAudioThreadMisuse (startWhileInactive);
        return false;
    }

    if (processing.exchange (true))
        noteAudioThreadMisuse (startWhileProcessing);

    return true;
}

void ClapJuceWrapper::stopProcessing()
{
    if (! processing.exchange (false))
        noteAudioThreadMisuse (stopWithoutStart);
}

void ClapJuceWrapper::reset()
{
    if (! active.load())
    {
        noteAudioThreadMisuse (resetWhileInactive);
        return;
    }

    processor->reset();
    quietSamples = 0;
}

clap_process_status ClapJuceWrapper::process (const clap_process& p)
{
    if (! active.load())
    {
        noteAudioThreadMisuse (processWhileInactive);
        return CLAP_PROCESS_ERROR;
    }

    if (! processing.load())
    {
        noteAudioThreadMisuse (processWithoutStart);
        processing.store (true);
    }

    const auto numFrames = p.frames_count;

    if (numFrames > maxFrames)
    {
        noteAudioThreadMisuse (processTooManyFrames);
        return CLAP_PROCESS_ERROR;
    }

    const auto hasOutput = p.audio_outputs != nullptr && p.audio_outputs_count > 0
                           && p.audio_outputs[0].data32 != nullptr;

    if (! hasOutput || p.audio_outputs[0].channel_count < 2
        || (p.audio_inputs_count > 0 && (p.audio_inputs == nullptr || p.audio_inputs[0].data32 == nullptr)))
    {
        noteAudioThreadMisuse (processBadBuffers);
        return CLAP_PROCESS_ERROR;
    }

    const juce::ScopedValueSetter<bool> audioCall (insideAudioCall, true);

    // Values that arrive with the block take effect at its start.
    applyInputEvents (p.in_events);

    float* channels[2] = { channelStorage[0].data(), channelStorage[1].data() };
    auto inputSilent = true;

    for (uint32_t c = 0; c < 2; ++c)
    {
        auto* destination = channels[c];
        const auto source = inputChannel (p, c);

        if (source.data == nullptr)
        {
            std::fill (destination, destination + numFrames, 0.0f);
        }
        else if (source.constant)
        {
            std::fill (destination, destination + numFrames, source.data[0]);
            inputSilent = inputSilent && (numFrames == 0 || source.data[0] == 0.0f);
        }
        else
        {
            std::copy (source.data, source.data + numFrames, destination);

            if (inputSilent)
                inputSilent = std::all_of (destination, destination + numFrames, [] (float x) { return x == 0.0f; });
        }
    }

    juce::AudioBuffer<float> buffer (channels, 2, (int) numFrames);
    midi.clear();

    if (processor->isSuspended())
        buffer.clear();
    else
        processor->processBlock (buffer, midi);

    auto outputZero = true;
    auto& output = p.audio_outputs[0];

    for (uint32_t c = 0; c < output.channel_count; ++c)
    {
        auto* destination = output.data32[c];

        if (destination == nullptr)
            continue;

        if (c < 2)
        {
            std::copy (channels[c], channels[c] + numFrames, destination);

            if (outputZero)
                outputZero = std::all_of (destination, destination + numFrames, [] (float x) { return x == 0.0f; });
        }
        else
        {
            std::fill (destination, destination + numFrames, 0.0f);
        }
    }

    output.constant_mask = 0;

    sendOutputEvents (p.out_events);

    // Rest only when nothing can be left inside: a silent input, and an output that has been
    // exactly zero long enough for any sound still in the predelay or the tank to have shown.
    if (inputSilent && outputZero)
        quietSamples += numFrames;
    else
        quietSamples = 0;

    if (! inputSilent)
        return CLAP_PROCESS_CONTINUE;

    if (quietSamples > 0 && (double) quietSamples >= quietSecondsBeforeSleep * sampleRate)
        return CLAP_PROCESS_SLEEP;

    return CLAP_PROCESS_TAIL;
}

const void* ClapJuceWrapper::getExtension (const char* id) const
{
    if (id == nullptr)
        return nullptr;

    if (isSameString (id, CLAP_EXT_AUDIO_PORTS))
        return &audioPortsExtension;

    if (isSameString (id, CLAP_EXT_NOTE_PORTS))
        return &notePortsExtension;

    if (isSameString (id, CLAP_EXT_PARAMS))
        return &paramsExtension;

    if (isSameString (id, CLAP_EXT_STATE))
        return &stateExtension;

    if (isSameString (id, CLAP_EXT_LATENCY))
        return &latencyExtension;

    if (isSameString (id, CLAP_EXT_TAIL))
        return &tailExtension;

    if (isSameString (id, CLAP_EXT_RENDER))
        return &renderExtension;

    if (hasPlatformWindowApi && isSameString (id, CLAP_EXT_GUI))
        return &guiExtension;

#if JUCE_LINUX || JUCE_BSD
    if (isSameString (id, CLAP_EXT_TIMER_SUPPORT))
        return &timerSupportExtension;

    if (isSameString (id, CLAP_EXT_POSIX_FD_SUPPORT))
        return &fdSupportExtension;
#endif

    return nullptr;
}

void ClapJuceWrapper::onMainThread()
{
    checkMainThread ("on_main_thread()");
    mainThreadCallbackRequested.store (false);

    forwardHostChangesToListeners();
    reportPendingMisuse();

    if (valuesNeedRescan.exchange (false) && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);
}

//==============================================================================
uint32_t ClapJuceWrapper::countAudioPorts (bool isInput) const
{
    return processor->getBusCount (isInput) > 0 ? 1u : 0u;
}

bool ClapJuceWrapper::getAudioPort (uint32_t index, bool isInput, clap_audio_port_info& info) const
{
    const auto* bus = processor->getBus (isInput, 0);

    if (index != 0 || bus == nullptr)
        return false;

    info = {};
    info.id = 0;
    bus->getName().copyToUTF8 (info.name, sizeof (info.name));
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = (uint32_t) bus->getNumberOfChannels();
    info.port_type = CLAP_PORT_STEREO;
    info.in_place_pair = 0; // the main port of the other direction
    return true;
}

//==============================================================================
uint32_t ClapJuceWrapper::countParameters() const noexcept
{
    return (uint32_t) parameters.size();
}

bool ClapJuceWrapper::getParameterInfo (uint32_t index, clap_param_info& info) const
{
    if (index >= parameters.size())
        return false;

    const auto& parameter = *parameters[index];

    info = {};
    info.id = parameterIds[index];
    info.flags = parameter.isAutomatable() ? CLAP_PARAM_IS_AUTOMATABLE : 0u;
    info.cookie = reinterpret_cast<void*> ((uintptr_t) index + 1);
    parameter.getName ((int) CLAP_NAME_SIZE - 1).copyToUTF8 (info.name, sizeof (info.name));
    info.module[0] = 0;
    info.min_value = 0.0;
    info.max_value = 1.0;
    info.default_value = (double) parameter.getDefaultValue();
    return true;
}

bool ClapJuceWrapper::getParameterValue (clap_id id, double& value) const
{
    const auto index = findParameter (id, nullptr);

    if (index < 0)
        return false;

    value = (double) parameters[(size_t) index]->getValue();
    return true;
}

bool ClapJuceWrapper::parameterValueToText (clap_id id, double value, char* text, uint32_t capacity) const
{
    const auto index = findParameter (id, nullptr);

    if (index < 0 || text == nullptr || capacity == 0 || ! std::isfinite (value))
        return false;

    const auto normalised = (float) juce::jlimit (0.0, 1.0, value);
    parameters[(size_t) index]->getText (normalised, 1024).copyToUTF8 (text, capacity);
    return true;
}

bool ClapJuceWrapper::parameterTextToValue (clap_id id, const char* text, double& value) const
{
    const auto index = findParameter (id, nullptr);

    if (index < 0 || text == nullptr)
        return false;

    const auto normalised = parameters[(size_t) index]->getValueForText (juce::String::fromUTF8 (text));

    if (! std::isfinite (normalised))
        return false;

    value = (double) juce::jlimit (0.0f, 1.0f, normalised);
    return true;
}

void ClapJuceWrapper::flushParameters (const clap_input_events* in, const clap_output_events* out)
{
    const auto isActive = active.load();
    const juce::ScopedValueSetter<bool> audioCall (insideAudioCall, isActive);

    applyInputEvents (in);
    sendOutputEvents (out);

    if (! isActive)
        forwardHostChangesToListeners();
}

int ClapJuceWrapper::findParameter (clap_id id, const void* cookie) const noexcept
{
    // The cookie is the index plus one; trust it only when it names the same id.
    if (cookie != nullptr)
    {
        const auto fromCookie = (size_t) (reinterpret_cast<uintptr_t> (cookie) - 1);

        if (fromCookie < parameterIds.size() && parameterIds[fromCookie] == id)
            return (int) fromCookie;
    }

    for (size_t i = 0; i < parameterIds.size(); ++i)
        if (parameterIds[i] == id)
            return (int) i;

    return -1;
}

void ClapJuceWrapper::applyInputEvents (const clap_input_events* in) noexcept
{
    if (in == nullptr || in->size == nullptr || in->get == nullptr)
        return;

    const auto count = in->size (in);

    for (uint32_t i = 0; i < count; ++i)
    {
        const auto* header = in->get (in, i);

        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID
            || header->type != CLAP_EVENT_PARAM_VALUE || header->size < sizeof (clap_event_param_value))
            continue;

        const auto& event = *reinterpret_cast<const clap_event_param_value*> (header);
        const auto index = findParameter (event.param_id, event.cookie);

        if (index < 0 || ! std::isfinite (event.value))
            continue;

        parameters[(size_t) index]->setValue ((float) juce::jlimit (0.0, 1.0, event.value));
        noteHostChange (index);
    }
}

void ClapJuceWrapper::sendOutputEvents (const clap_output_events* out) noexcept
{
    if (toHost.takeOverflow())
    {
        valuesNeedRescan.store (true);
        requestMainThreadCallback();
    }

    if (out == nullptr || out->try_push == nullptr)
        return;

    const auto push = [this, out] (const ClapParameterEventQueue::Entry& entry)
    {
        if (entry.parameterIndex < 0 || (size_t) entry.parameterIndex >= parameterIds.size())
            return true; // nothing to send; drop it

        const auto id = parameterIds[(size_t) entry.parameterIndex];

        if (entry.kind == ClapParameterEventQueue::Kind::value)
        {
            clap_event_param_value event {};
            event.header = makeHeader<clap_event_param_value> (CLAP_EVENT_PARAM_VALUE);
            event.param_id = id;
            event.cookie = reinterpret_cast<void*> ((uintptr_t) entry.parameterIndex + 1);
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = (double) entry.value;
            return out->try_push (out, &event.header);
        }

        clap_event_param_gesture event {};
        event.header = makeHeader<clap_event_param_gesture> (
            entry.kind == ClapParameterEventQueue::Kind::gestureBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                      : CLAP_EVENT_PARAM_GESTURE_END);
        event.param_id = id;
        return out->try_push (out, &event.header);
    };

    while (toHost.sendOldest (push))
    {
    }
}

void ClapJuceWrapper::noteHostChange (int parameterIndex) noexcept
{
    changedByHost[(size_t) parameterIndex].store (true);
    requestMainThreadCallback();
}

void ClapJuceWrapper::requestMainThreadCallback() noexcept
{
    if (! mainThreadCallbackRequested.exchange (true) && host.request_callback != nullptr)
        host.request_callback (&host);
}

void ClapJuceWrapper::forwardHostChangesToListeners()
{
    // The editor and the parameter tree learn of host values here, off the audio thread. The
    // host already knows these values, so they are not echoed back to it.
    const juce::ScopedValueSetter<bool> echo (forwardingHostChange, true);

    for (size_t i = 0; i < parameters.size(); ++i)
        if (changedByHost[i].exchange (false))
            parameters[i]->sendValueChangedMessageToListeners (parameters[i]->getValue());
}

void ClapJuceWrapper::queueForHost (const ClapParameterEventQueue::Entry& entry)
{
    if (forwardingHostChange || loadingState || entry.parameterIndex < 0
        || (size_t) entry.parameterIndex >= parameters.size())
        return;

    toHost.push (entry);

    if (! insideAudioCall && hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (&host);
}

void ClapJuceWrapper::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    queueForHost ({ ClapParameterEventQueue::Kind::value, index, value });
}

void ClapJuceWrapper::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    queueForHost ({ ClapParameterEventQueue::Kind::gestureBegin, index, 0.0f });
}

void ClapJuceWrapper::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    queueForHost ({ ClapParameterEventQueue::Kind::gestureEnd, index, 0.0f });
}

void ClapJuceWrapper::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.nonParameterStateChanged && ! insideAudioCall && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (&host);
}

//==============================================================================
bool ClapJuceWrapper::saveState (const clap_ostream& stream)
{
    checkMainThread ("state.save()");

    if (stream.write == nullptr)
        return false;

    // Host automation not yet passed to the parameter tree would be missing from the state.
    forwardHostChangesToListeners();

    juce::MemoryBlock state;
    processor->getStateInformation (state);

    if (state.isEmpty())
        return false;

    const auto* data = static_cast<const char*> (state.getData());
    uint64_t written = 0;

    while (written < state.getSize())
    {
        const auto result = stream.write (&stream, data + written, state.getSize() - written);

        if (result <= 0 || (uint64_t) result > state.getSize() - written)
            return false;

        written += (uint64_t) result;
    }

    return true;
}

bool ClapJuceWrapper::loadState (const clap_istream& stream)
{
    checkMainThread ("state.load()");

    if (stream.read == nullptr)
        return false;

    // Read until the stream ends, however the host splits it.
    juce::MemoryBlock state;
    char chunk[4096];

    for (;;)
    {
        const auto result = stream.read (&stream, chunk, sizeof (chunk));

        if (result == 0)
            break;

        if (result < 0 || (uint64_t) result > sizeof (chunk) || state.getSize() + (size_t) result > maximumStateBytes)
            return false;

        state.append (chunk, (size_t) result);
    }

    // The processor ignores what it cannot read; check first, so the host hears of it.
    if (state.isEmpty() || SafeXml::fromBinary (state.getData(), (int) state.getSize()) == nullptr)
        return false;

    {
        const juce::ScopedValueSetter<bool> loading (loadingState, true);
        processor->setStateInformation (state.getData(), (int) state.getSize());
    }

    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);

    return true;
}

//==============================================================================
uint32_t ClapJuceWrapper::getLatency() const
{
    return (uint32_t) juce::jmax (0, processor->getLatencySamples());
}

uint32_t ClapJuceWrapper::getTail() const
{
    if (! active.load())
        return 0;

    const auto seconds = processor->getTailLengthSeconds();

    if (std::isnan (seconds) || seconds <= 0.0)
        return 0;

    const auto samples = std::round (seconds * sampleRate);
    return samples >= (double) INT32_MAX ? (uint32_t) INT32_MAX : (uint32_t) samples;
}

bool ClapJuceWrapper::setRenderMode (int32_t mode)
{
    if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
        return false;

    processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
    return true;
}

//==============================================================================
bool ClapJuceWrapper::isGuiApiSupported (const char* api, bool isFloating) const
{
    // Embedded only; and on Linux only when the editor can live on the host's main thread.
    return ! isFloating && isSameString (api, platformWindowApi) && processor->hasEditor()
           && eventLoop.runsOnHostThread();
}

bool ClapJuceWrapper::createGui (const char* api, bool isFloating)
{
    checkMainThread ("gui.create()");

    if (editorHolder != nullptr)
    {
        reportMisuse ("gui.create() called while a gui exists");
        return false;
    }

    if (! isGuiApiSupported (api, isFloating))
        return false;

    editorHolder = std::make_unique<ClapEditorHolder> (*processor, [this] (int width, int height)
    {
        return hostGui != nullptr && hostGui->request_resize != nullptr
               && hostGui->request_resize (&host, (uint32_t) width, (uint32_t) height);
    });

    if (! editorHolder->hasEditor())
    {
        editorHolder.reset();
        return false;
    }

    editorHolder->setHostScale ((float) guiScale);
    return true;
}

void ClapJuceWrapper::destroyGui()
{
    checkMainThread ("gui.destroy()");
    editorHolder.reset();
}

bool ClapJuceWrapper::setGuiScale (double scale)
{
    if (! std::isfinite (scale) || scale <= 0.0)
        return false;

    guiScale = scale;

    if (editorHolder != nullptr)
        editorHolder->setHostScale ((float) scale);

    return true;
}

bool ClapJuceWrapper::getGuiSize (uint32_t& width, uint32_t& height) const
{
    if (editorHolder == nullptr)
        return false;

    const auto area = editorHolder->getEditorArea();
    width = (uint32_t) area.getWidth();
    height = (uint32_t) area.getHeight();
    return true;
}

bool ClapJuceWrapper::canGuiResize() const
{
    return editorHolder != nullptr && editorHolder->isEditorResizable();
}

bool ClapJuceWrapper::getGuiResizeHints (clap_gui_resize_hints& hints) const
{
    if (editorHolder == nullptr)
        return false;

    const auto resizable = editorHolder->isEditorResizable();
    hints.can_resize_horizontally = resizable;
    hints.can_resize_vertically = resizable;
    hints.preserve_aspect_ratio = true;
    hints.aspect_ratio_width = (uint32_t) ClapEditorHolder::aspectWidth;
    hints.aspect_ratio_height = (uint32_t) ClapEditorHolder::aspectHeight;
    return true;
}

bool ClapJuceWrapper::adjustGuiSize (uint32_t& width, uint32_t& height) const
{
    if (editorHolder == nullptr)
        return false;

    auto w = (int) juce::jmin (width, (uint32_t) 1u << 16);
    auto h = (int) juce::jmin (height, (uint32_t) 1u << 16);
    const auto adjusted = editorHolder->adjustSize (w, h);
    width = (uint32_t) w;
    height = (uint32_t) h;
    return adjusted;
}

bool ClapJuceWrapper::setGuiSize (uint32_t width, uint32_t height)
{
    if (editorHolder == nullptr || width > (1u << 16) || height > (1u << 16))
        return false;

    return editorHolder->setHostSize ((int) width, (int) height);
}

bool ClapJuceWrapper::setGuiParent (const clap_window& window)
{
    checkMainThread ("gui.set_parent()");

    if (editorHolder == nullptr || ! isSameString (window.api, platformWindowApi))
        return false;

#if JUCE_WINDOWS
    void* const parent = window.win32;
#elif JUCE_LINUX || JUCE_BSD
    void* const parent = reinterpret_cast<void*> ((uintptr_t) window.x11);
#else
    void* const parent = nullptr;
#endif

    if (parent == nullptr)
        return false;

    editorHolder->addToDesktop (0, parent);
    return true;
}

bool ClapJuceWrapper::showGui (bool shouldBeVisible)
{
    if (editorHolder == nullptr)
        return false;

    editorHolder->setVisible (shouldBeVisible);
    return true;
}

//==============================================================================
void ClapJuceWrapper::noteAudioThreadMisuse (AudioThreadMisuse kind) noexcept
{
    if ((audioThreadMisuse.fetch_or ((uint32_t) kind) & (uint32_t) kind) == 0)
        requestMainThreadCallback();
}

void ClapJuceWrapper::reportPendingMisuse()
{
    static constexpr std::pair<AudioThreadMisuse, const char*> messages[] = {
        { processWhileInactive, "process() called while the plug-in is not active" },
        { processWithoutStart, "process() called without start_processing()" },
        { processTooManyFrames, "process() called with more frames than activate() allowed" },
        { processBadBuffers, "process() called without the stereo output buffer or with a missing input buffer" },
        { startWhileInactive, "start_processing() called while the plug-in is not active" },
        { startWhileProcessing, "start_processing() called twice" },
        { stopWithoutStart, "stop_processing() called without start_processing()" },
        { resetWhileInactive, "reset() called while the plug-in is not active" },
    };

    const auto pending = audioThreadMisuse.load() & ~reportedAudioThreadMisuse;

    for (const auto& [kind, message] : messages)
        if ((pending & (uint32_t) kind) != 0)
            reportMisuse (message);

    reportedAudioThreadMisuse |= pending;
}

void ClapJuceWrapper::reportMisuse (const char* message)
{
    const auto text = juce::String ("Nimbara: host misbehaving: ") + message;

    if (hostLog != nullptr)
        hostLog->log (&host, CLAP_LOG_HOST_MISBEHAVING, text.toRawUTF8());
    else
        std::cerr << text << std::endl;
}

void ClapJuceWrapper::checkMainThread (const char* call)
{
    if (hostThreadCheck != nullptr && ! hostThreadCheck->is_main_thread (&host))
        reportMisuse ((juce::String (call) + " called off the main thread").toRawUTF8());
}

//==============================================================================
const clap_plugin_audio_ports ClapJuceWrapper::audioPortsExtension {
    [] (const clap_plugin* p, bool isInput) { return wrapper (p).countAudioPorts (isInput); },
    [] (const clap_plugin* p, uint32_t index, bool isInput, clap_audio_port_info* info)
    { return info != nullptr && wrapper (p).getAudioPort (index, isInput, *info); },
};

const clap_plugin_note_ports ClapJuceWrapper::notePortsExtension {
    [] (const clap_plugin*, bool) { return 0u; },
    [] (const clap_plugin*, uint32_t, bool, clap_note_port_info*) { return false; },
};

const clap_plugin_params ClapJuceWrapper::paramsExtension {
    [] (const clap_plugin* p) { return wrapper (p).countParameters(); },
    [] (const clap_plugin* p, uint32_t index, clap_param_info* info)
    { return info != nullptr && wrapper (p).getParameterInfo (index, *info); },
    [] (const clap_plugin* p, clap_id id, double* value)
    { return value != nullptr && wrapper (p).getParameterValue (id, *value); },
    [] (const clap_plugin* p, clap_id id, double value, char* text, uint32_t capacity)
    { return wrapper (p).parameterValueToText (id, value, text, capacity); },
    [] (const clap_plugin* p, clap_id id, const char* text, double* value)
    { return value != nullptr && wrapper (p).parameterTextToValue (id, text, *value); },
    [] (const clap_plugin* p, const clap_input_events* in, const clap_output_events* out)
    { wrapper (p).flushParameters (in, out); },
};

const clap_plugin_state ClapJuceWrapper::stateExtension {
    [] (const clap_plugin* p, const clap_ostream* stream) { return stream != nullptr && wrapper (p).saveState (*stream); },
    [] (const clap_plugin* p, const clap_istream* stream) { return stream != nullptr && wrapper (p).loadState (*stream); },
};

const clap_plugin_latency ClapJuceWrapper::latencyExtension {
    [] (const clap_plugin* p) { return wrapper (p).getLatency(); },
};

const clap_plugin_tail ClapJuceWrapper::tailExtension {
    [] (const clap_plugin* p) { return wrapper (p).getTail(); },
};

const clap_plugin_render ClapJuceWrapper::renderExtension {
    [] (const clap_plugin*) { return false; },
    [] (const clap_plugin* p, int32_t mode) { return wrapper (p).setRenderMode (mode); },
};

const clap_plugin_gui ClapJuceWrapper::guiExtension {
    [] (const clap_plugin* p, const char* api, bool isFloating) { return wrapper (p).isGuiApiSupported (api, isFloating); },
    [] (const clap_plugin* p, const char** api, bool* isFloating)
    {
        if (api == nullptr || isFloating == nullptr || ! wrapper (p).isGuiApiSupported (platformWindowApi, false))
            return false;

        *api = platformWindowApi;
        *isFloating = false;
        return true;
    },
    [] (const clap_plugin* p, const char* api, bool isFloating) { return wrapper (p).createGui (api, isFloating); },
    [] (const clap_plugin* p) { wrapper (p).destroyGui(); },
    [] (const clap_plugin* p, double scale) { return wrapper (p).setGuiScale (scale); },
    [] (const clap_plugin* p, uint32_t* width, uint32_t* height)
    { return width != nullptr && height != nullptr && wrapper (p).getGuiSize (*width, *height); },
    [] (const clap_plugin* p) { return wrapper (p).canGuiResize(); },
    [] (const clap_plugin* p, clap_gui_resize_hints* hints) { return hints != nullptr && wrapper (p).getGuiResizeHints (*hints); },
    [] (const clap_plugin* p, uint32_t* width, uint32_t* height)
    { return width != nullptr && height != nullptr && wrapper (p).adjustGuiSize (*width, *height); },
    [] (const clap_plugin* p, uint32_t width, uint32_t height) { return wrapper (p).setGuiSize (width, height); },
    [] (const clap_plugin* p, const clap_window* window) { return window != nullptr && wrapper (p).setGuiParent (*window); },
    [] (const clap_plugin*, const clap_window*) { return false; }, // embedded only
    [] (const clap_plugin*, const char*) {},
    [] (const clap_plugin* p) { return wrapper (p).showGui (true); },
    [] (const clap_plugin* p) { return wrapper (p).showGui (false); },
};

const clap_plugin_timer_support ClapJuceWrapper::timerSupportExtension {
    [] (const clap_plugin* p, clap_id timerId)
    {
        auto& self = wrapper (p);
        self.eventLoop.onTimer (timerId);

        // Also serves hosts that are slow to answer request_callback.
        self.forwardHostChangesToListeners();
    },
};

const clap_plugin_posix_fd_support ClapJuceWrapper::fdSupportExtension {
    [] (const clap_plugin* p, int fd, uint32_t flags) { wrapper (p).eventLoop.onFd (fd, flags); },
};

/*
 * Carries parameter values between the host and the processor in both directions. Host events are
 * applied by applyInputEvents(), which marks each changed parameter so that
 * forwardHostChangesToListeners() can tell the listeners later. Changes made inside the plug-in
 * arrive through the processor listener callbacks, wait in toHost and leave as CLAP events in
 * sendOutputEvents(). The parameters, hostRanges, parameterIds and changedByHost containers share
 * one index, so they must keep the same order and length. The flags forwardingHostChange and
 * loadingState keep a change from being sent back to where it came from.
 */
#include "Clap/ClapJuceWrapper.h"

#include <cmath>

namespace
{
template <typename Event>
clap_event_header makeHeader (uint16_t type) noexcept
{
    clap_event_header header {};
    // The size covers the whole event, not just this header, because readers check it before
    // casting to the full type, as applyInputEvents() does.
    header.size = (uint32_t)sizeof (Event);
    header.time = 0;
    header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    header.type = type;
    header.flags = 0;
    return header;
}
} // namespace

//==============================================================================
uint32_t ClapJuceWrapper::countParameters() const noexcept { return (uint32_t)parameters.size(); }

bool ClapJuceWrapper::getParameterInfo (uint32_t index, clap_param_info& info) const
{
    if (index >= parameters.size())
        return false;

    const auto& parameter = *parameters[index];
    const auto& range = hostRanges[index];

    info = {};
    info.id = parameterIds[index];
    info.flags =
        (parameter.isAutomatable() ? CLAP_PARAM_IS_AUTOMATABLE : 0u) | (range.isStepped() ? CLAP_PARAM_IS_STEPPED : 0u);
    // The offset keeps the first parameter's cookie from being null, which findParameter() takes
    // as no cookie: index 0 gives 1.
    info.cookie = reinterpret_cast<void*> ((uintptr_t)index + 1);
    // The first limit counts characters and the second bytes, so a name with multi-byte characters
    // is still cut to fit the array with its terminator.
    parameter.getName ((int)CLAP_NAME_SIZE - 1).copyToUTF8 (info.name, sizeof (info.name));
    info.module[0] = 0;
    info.min_value = 0.0;
    info.max_value = range.getMaximum();
    info.default_value = range.toHost (parameter.getDefaultValue());
    return true;
}

bool ClapJuceWrapper::getParameterValue (clap_id id, double& value) const
{
    const auto index = findParameter (id, nullptr);

    if (index < 0)
        return false;

    value = hostRanges[(size_t)index].toHost (parameters[(size_t)index]->getValue());
    return true;
}

bool ClapJuceWrapper::parameterValueToText (clap_id id, double value, char* text, uint32_t capacity) const
{
    const auto index = findParameter (id, nullptr);

    // NaN has to be stopped here, since the clamp in toNormalised() would let it through.
    if (index < 0 || text == nullptr || capacity == 0 || ! std::isfinite (value))
        return false;

    const auto normalised = hostRanges[(size_t)index].toNormalised (value);
    parameters[(size_t)index]->getText (normalised, 1024).copyToUTF8 (text, capacity);
    return true;
}

bool ClapJuceWrapper::parameterTextToValue (clap_id id, const char* text, double& value) const
{
    const auto index = findParameter (id, nullptr);

    if (index < 0 || text == nullptr)
        return false;

    const auto normalised = parameters[(size_t)index]->getValueForText (juce::String::fromUTF8 (text));

    if (! std::isfinite (normalised))
        return false;

    // The text parser may return a number outside 0 to 1, so it is clamped before the conversion
    // to the host's range.
    value = hostRanges[(size_t)index].toHost (juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

void ClapJuceWrapper::flushParameters (const clap_input_events* in, const clap_output_events* out)
{
    // CLAP calls flush on the audio thread while the plug-in is active and on the main thread
    // otherwise. One read of the flag decides both the marking as an audio call and the forwarding
    // below, so the two cannot disagree.
    const auto isActive = active.load();
    const juce::ScopedValueSetter<bool> audioCall (insideAudioCall, isActive);

    applyInputEvents (in);
    sendOutputEvents (out);

    // An inactive flush is already on the main thread, so listeners can be told at once.
    if (! isActive)
        forwardHostChangesToListeners();
}

int ClapJuceWrapper::findParameter (clap_id id, const void* cookie) const noexcept
{
    // The cookie is the index plus one; trust it only when it names the same id.
    if (cookie != nullptr)
    {
        // A stale or foreign cookie fails the bounds or id check below and falls back to the
        // linear search, so it costs time but never picks a wrong parameter.
        const auto fromCookie = (size_t)(reinterpret_cast<uintptr_t> (cookie) - 1);

        if (fromCookie < parameterIds.size() && parameterIds[fromCookie] == id)
            return (int)fromCookie;
    }

    for (size_t i = 0; i < parameterIds.size(); ++i)
        if (parameterIds[i] == id)
            return (int)i;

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

        // The size check comes before the cast below, because a shorter event would be read past
        // its end.
        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID || header->type != CLAP_EVENT_PARAM_VALUE
            || header->size < sizeof (clap_event_param_value))
            continue;

        const auto& event = *reinterpret_cast<const clap_event_param_value*> (header);
        const auto index = findParameter (event.param_id, event.cookie);

        if (index < 0 || ! std::isfinite (event.value))
            continue;

        // setValue() changes the value without telling listeners, which keeps listener code off
        // the audio thread; noteHostChange() leaves that to the main thread.
        parameters[(size_t)index]->setValue (hostRanges[(size_t)index].toNormalised (event.value));
        noteHostChange (index);
    }
}

void ClapJuceWrapper::sendOutputEvents (const clap_output_events* out) noexcept
{
    // Checked before the output list, so an overflow is handled even when the host passes no list.
    // The dropped entries are gone, so a rescan of all values is asked for instead.
    if (toHost.takeOverflow())
    {
        valuesNeedRescan.store (true);
        requestMainThreadCallback();
    }

    if (out == nullptr || out->try_push == nullptr)
        return;

    // The return value decides the entry's fate in sendOldest(): true removes it, false keeps it
    // at the head of the queue for the next call.
    const auto push = [this, out] (const ClapParameterEventQueue::Entry& entry) {
        if (entry.parameterIndex < 0 || (size_t)entry.parameterIndex >= parameterIds.size())
            return true; // nothing to send; drop it

        const auto id = parameterIds[(size_t)entry.parameterIndex];

        if (entry.kind == ClapParameterEventQueue::Kind::value)
        {
            clap_event_param_value event {};
            event.header = makeHeader<clap_event_param_value> (CLAP_EVENT_PARAM_VALUE);
            event.param_id = id;
            event.cookie = reinterpret_cast<void*> ((uintptr_t)entry.parameterIndex + 1);
            // In CLAP, -1 is the wildcard for note, port, channel and key, so the value applies to
            // the parameter as a whole and not to one voice.
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = hostRanges[(size_t)entry.parameterIndex].toHost (entry.value);
            return out->try_push (out, &event.header);
        }

        clap_event_param_gesture event {};
        event.header = makeHeader<clap_event_param_gesture> (entry.kind == ClapParameterEventQueue::Kind::gestureBegin
                                                                 ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                 : CLAP_EVENT_PARAM_GESTURE_END);
        event.param_id = id;
        return out->try_push (out, &event.header);
    };

    // Stops when the queue is empty or the host refuses an event. What is left keeps its order, so
    // a gesture's begin, values and end cannot overtake each other.
    while (toHost.sendOldest (push))
    {
    }
}

void ClapJuceWrapper::noteHostChange (int parameterIndex) noexcept
{
    // The mark is set before the callback is requested, so the main thread finds it when it comes.
    changedByHost[(size_t)parameterIndex].store (true);
    requestMainThreadCallback();
}

void ClapJuceWrapper::requestMainThreadCallback() noexcept
{
    // Only the call that turns the flag from false to true reaches the host, so a block with 200
    // value events does not make 200 requests.
    if (! mainThreadCallbackRequested.exchange (true) && host.request_callback != nullptr)
        host.request_callback (&host);
}

void ClapJuceWrapper::forwardHostChangesToListeners()
{
    // The editor and the parameter tree learn of host values here, off the audio thread. The
    // host already knows these values, so they are not echoed back to it.
    const juce::ScopedValueSetter<bool> echo (forwardingHostChange, true);

    // The mark is cleared before the value is read. A change that lands in between sets it again
    // and is forwarded next time, while several changes before this point merge into the latest
    // value.
    for (size_t i = 0; i < parameters.size(); ++i)
        if (changedByHost[i].exchange (false))
            parameters[i]->sendValueChangedMessageToListeners (parameters[i]->getValue());
}

void ClapJuceWrapper::queueForHost (const ClapParameterEventQueue::Entry& entry)
{
    // Values set while a state loads are not queued one by one, because loadState() asks the host
    // to rescan them all afterwards.
    if (forwardingHostChange || loadingState || entry.parameterIndex < 0
        || (size_t)entry.parameterIndex >= parameters.size())
        return;

    toHost.push (entry);

    // An entry queued from within processBlock() goes out with sendOutputEvents() at the end of
    // the same process() call, so no flush is requested for it.
    if (! insideAudioCall && hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (&host);
}

void ClapJuceWrapper::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    // The value is queued normalised; sendOutputEvents() converts it to the host's range.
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
    // mark_dirty belongs to the main thread in CLAP, so it is skipped during an audio call.
    if (details.nonParameterStateChanged && ! insideAudioCall && hostState != nullptr && hostState->mark_dirty != nullptr)
        hostState->mark_dirty (&host);
}

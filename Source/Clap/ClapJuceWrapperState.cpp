#include "Clap/ClapJuceWrapper.h"

#include "Core/SafeXml.h"

namespace
{
// Larger states are not ours; a stream that never ends must not exhaust memory.
constexpr size_t maximumStateBytes = 64u * 1024u * 1024u;
} // namespace

//==============================================================================
bool ClapJuceWrapper::saveState (const clap_ostream& stream)
{
    hostLog.checkMainThread ("state.save()");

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

        if (result <= 0 || (uint64_t)result > state.getSize() - written)
            return false;

        written += (uint64_t)result;
    }

    return true;
}

bool ClapJuceWrapper::loadState (const clap_istream& stream)
{
    hostLog.checkMainThread ("state.load()");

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

        if (result < 0 || (uint64_t)result > sizeof (chunk) || state.getSize() + (size_t)result > maximumStateBytes)
            return false;

        state.append (chunk, (size_t)result);
    }

    // The processor ignores what it cannot read; check first, so the host hears of it.
    if (state.isEmpty() || SafeXml::fromBinary (state.getData(), (int)state.getSize()) == nullptr)
        return false;

    {
        const juce::ScopedValueSetter<bool> loading (loadingState, true);
        processor->setStateInformation (state.getData(), (int)state.getSize());
    }

    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);

    return true;
}

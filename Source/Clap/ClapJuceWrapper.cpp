/*
 * Builds one plug-in instance around the processor and takes it through init, main-thread
 * callbacks and destroy. The constructor creates the processor and the tables describing its
 * parameters but asks nothing of the host; init looks up the host's extensions, starts the event
 * loop and begins listening to the processor. The C struct handed to the host carries a pointer
 * back to this object, which is how later calls find it. Work left by other threads in atomic
 * flags is picked up in the main-thread callback.
 */
#include "Clap/ClapJuceWrapper.h"

#include "Clap/ClapEditorHolder.h"

#include <cstring>
#include <set>

namespace
{
juce::String parameterIdentifier (const juce::AudioProcessorParameter& parameter)
{
    if (const auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return withId->getParameterID();

    return juce::String (parameter.getParameterIndex());
}
} // namespace

thread_local bool ClapJuceWrapper::insideAudioCall = false;

//==============================================================================
ClapJuceWrapper::ClapJuceWrapper (const clap_host& h, const clap_plugin_descriptor& descriptor)
    : host (h)
    , hostLog (h)
    , eventLoop (h)
{
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    // The processor's constructor reads this type, so it has to be set before createPluginFilter
    // runs.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor.reset (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    jassert (processor != nullptr);

    processor->enableAllBuses();

    // The three vectors and changedByHost share one index, the processor's parameter order, so
    // they must grow together.
    for (auto* parameter : processor->getParameters())
    {
        parameters.push_back (parameter);
        parameterIds.push_back (parameterIdFor (parameterIdentifier (*parameter)));
        hostRanges.emplace_back (*parameter);
    }

    // Two identifiers hashing alike would make a parameter unreachable in both formats.
    jassert (std::set<clap_id> (parameterIds.begin(), parameterIds.end()).size() == parameterIds.size());

    // An array rather than a vector, since atomics can be neither copied nor moved.
    changedByHost = std::make_unique<std::atomic<bool>[]> (parameters.size());

    for (size_t i = 0; i < parameters.size(); ++i)
        changedByHost[i].store (false);

    plugin = pluginEntryPoints;
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
}

ClapJuceWrapper::~ClapJuceWrapper()
{
    // The editor goes before the processor it shows. After a normal destroy() this is already
    // empty.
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
    // A hash of -1 becomes 0xffffffff and then 0x7fffffff. With the top bit clear, no id can equal
    // CLAP_INVALID_ID.
    return static_cast<clap_id> (parameterIdentifier.hashCode()) & 0x7fffffffu;
}

bool ClapJuceWrapper::isSameString (const char* a, const char* b) noexcept
{
    return a != nullptr && b != nullptr && std::strcmp (a, b) == 0;
}

//==============================================================================
bool ClapJuceWrapper::init()
{
    if (initialised)
    {
        hostLog.reportMisuse ("init() called twice");
        return true;
    }

    hostLog.attach();

    auto extension = [this] (const char* id) -> const void* {
        return host.get_extension != nullptr ? host.get_extension (&host, id) : nullptr;
    };

    hostParams = static_cast<const clap_host_params*> (extension (CLAP_EXT_PARAMS));
    hostState = static_cast<const clap_host_state*> (extension (CLAP_EXT_STATE));
    hostGui = static_cast<const clap_host_gui*> (extension (CLAP_EXT_GUI));

    hostLog.checkMainThread ("init()");

    eventLoop.attach();
    processor->addListener (this);
    initialised = true;
    return true;
}

void ClapJuceWrapper::destroy()
{
    hostLog.checkMainThread ("destroy()");

    if (active.load())
    {
        hostLog.reportMisuse ("destroy() called while the plug-in is active");
        deactivate();
    }

    editorHolder.reset();
    hostLog.reportPending();
}

void ClapJuceWrapper::onMainThread()
{
    hostLog.checkMainThread ("on_main_thread()");
    // Cleared before the work, so a request made while this runs is not wiped out afterwards.
    mainThreadCallbackRequested.store (false);

    forwardHostChangesToListeners();
    hostLog.reportPending();

    // The exchange comes first, so the flag is cleared even when the host has no rescan to call.
    if (valuesNeedRescan.exchange (false) && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);
}

// The CLAP state extension reading through a host's stream: the first byte picks how many bytes
// the stream hands over per call, the rest is the state. A refused state leaves every parameter as
// it was; an accepted one survives the next save and load unchanged.
#include "Clap/ClapJuceWrapper.h"
#include "Clap/ClapPluginFactory.h"
#include "ClapHost/ClapTestHost.h"
#include "FuzzSupport.h"

namespace
{
juce::StringArray shownValues (juce::AudioProcessor& processor)
{
    juce::StringArray texts;
    for (auto* p : processor.getParameters())
        texts.add (p->getCurrentValueAsText());
    return texts;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    // Never torn down, for the reason given at FuzzSupport::processorForTheRun.
    static auto* host = new ClapTestHost();
    static const auto* plugin = [] {
        FuzzSupport::processorForTheRun();
        const auto& factory =
            *static_cast<const clap_plugin_factory*> (ClapPluginFactory::getFactory (CLAP_PLUGIN_FACTORY_ID));
        const auto* p = factory.create_plugin (&factory, host->get(), ClapPluginFactory::getDescriptor().id);
        FuzzSupport::require (p != nullptr && p->init (p));
        return p;
    }();
    static const auto* state = static_cast<const clap_plugin_state*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    auto& processor = dynamic_cast<NimbaraAudioProcessor&> (ClapJuceWrapper::fromPlugin (plugin)->getProcessor());

    const auto before = shownValues (processor);
    ClapMemoryStream in (std::vector<uint8_t> (data + 1, data + size), 1 + data[0] % 16);

    if (! state->load (plugin, in.in()))
    {
        FuzzSupport::require (shownValues (processor) == before);
        return 0;
    }

    FuzzSupport::checkProcessorIsHealthy (processor);
    const auto accepted = shownValues (processor);

    ClapMemoryStream saved;
    FuzzSupport::require (state->save (plugin, saved.out()));
    ClapMemoryStream again (saved.data, 3);
    FuzzSupport::require (state->load (plugin, again.in()));
    FuzzSupport::require (shownValues (processor) == accepted);
    return 0;
}

// The renderer's --state file: bad documents are refused with a usage error, never a crash.
#include "FuzzSupport.h"
#include "OfflineRenderer.h"
#include "RenderOptions.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Never torn down, for the reason given at FuzzSupport::processorForTheRun.
    static auto* renderer = [] {
        FuzzSupport::processorForTheRun();
        auto* r = new OfflineRenderer();
        r->getProcessor().prepareToPlay (48000.0, 64);
        return r;
    }();
    static const auto file = juce::File::createTempFile ("state.xml");

    file.replaceWithData (data, size);
    try
    {
        renderer->loadStateFile (file);
    }
    catch (const UsageError&)
    {
    }

    FuzzSupport::checkProcessorIsHealthy (renderer->getProcessor());
    return 0;
}

// A bank file from anywhere (banks are imported from any place): whatever the bytes, listing and
// loading its presets keeps the plug-in working with valid parameters, and saving into it leaves
// a bank that ends with the saved preset.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto* processor = &FuzzSupport::processorForTheRun();

    static auto& banks =
        *new BankManager (processor->parameters, processor->bankManager.getBankFolder().getChildFile ("fuzz"));
    const auto file = banks.getBankFile ("Fuzz");
    FuzzSupport::require (file.replaceWithData (data, size));

    for (const auto& name : banks.getPresetNames ("Fuzz"))
    {
        banks.loadPreset ("Fuzz", name);
        FuzzSupport::checkProcessorIsHealthy (*processor);
    }

    FuzzSupport::require (banks.savePreset ("Fuzz", "Fuzzed"));
    const auto names = banks.getPresetNames ("Fuzz");
    FuzzSupport::require (names.size() > 0 && names[names.size() - 1] == "Fuzzed");
    FuzzSupport::require (banks.loadPreset ("Fuzz", "Fuzzed"));
    FuzzSupport::checkProcessorIsHealthy (*processor);
    return 0;
}

// The host's state blob: whatever the bytes, the plug-in keeps working and its parameters stay
// valid, and a state it accepted survives a save and restore unchanged.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto* processor = &FuzzSupport::processorForTheRun();

    processor->setStateInformation (data, static_cast<int> (size));
    FuzzSupport::checkProcessorIsHealthy (*processor);

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    juce::StringArray before;
    for (auto* p : processor->getParameters())
        before.add (p->getCurrentValueAsText());

    processor->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    for (auto* p : processor->getParameters())
        FuzzSupport::require (before[p->getParameterIndex()] == p->getCurrentValueAsText());

    return 0;
}

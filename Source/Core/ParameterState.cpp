#include "Core/ParameterState.h"

void ParameterState::replace (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree newState)
{
    static const juce::Identifier idKey { "id" }, valueKey { "value" }, paramType { "PARAM" };

    for (auto* p : parameters.processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || newState.getChildWithProperty (idKey, ranged->paramID).isValid())
            continue;

        juce::ValueTree entry (paramType);
        entry.setProperty (idKey, ranged->paramID, nullptr);
        entry.setProperty (valueKey, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        newState.appendChild (entry, nullptr);
    }

    parameters.replaceState (newState);
}

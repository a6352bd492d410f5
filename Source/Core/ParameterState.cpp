#include "Core/ParameterState.h"

#include <cmath>

void ParameterState::replace (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree newState)
{
    static const juce::Identifier idKey { "id" }, valueKey { "value" }, paramType { "PARAM" };

    for (auto* p : parameters.processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const auto current = ranged->convertFrom0to1 (ranged->getValue());
        auto entry = newState.getChildWithProperty (idKey, ranged->paramID);

        if (! entry.isValid())
        {
            entry = juce::ValueTree (paramType);
            entry.setProperty (idKey, ranged->paramID, nullptr);
            entry.setProperty (valueKey, current, nullptr);
            newState.appendChild (entry, nullptr);
        }
        else if (entry.hasProperty (valueKey) && ! std::isfinite (static_cast<double> (entry[valueKey])))
        {
            // "nan" or "inf" from a damaged document would otherwise become the parameter's value.
            entry.setProperty (valueKey, current, nullptr);
        }
    }

    parameters.replaceState (newState);
}

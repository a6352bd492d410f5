#include "Core/ParameterState.h"

#include <cmath>

namespace
{
// A damaged document can name an attribute twice. The framework reads the first but writes the
// last, so such a state would change at its next save: keep the first of each name.
void keepFirstOfEachProperty (juce::ValueTree entry)
{
    juce::NamedValueSet first;
    for (int i = 0; i < entry.getNumProperties(); ++i)
    {
        const auto name = entry.getPropertyName (i);
        if (! first.contains (name))
            first.set (name, entry[name]);
    }

    if (first.size() == entry.getNumProperties())
        return;

    entry.removeAllProperties (nullptr);
    for (const auto& property : first)
        entry.setProperty (property.name, property.value, nullptr);
}
} // namespace

void ParameterState::replace (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree newState)
{
    static const juce::Identifier idKey { "id" }, valueKey { "value" }, paramType { "PARAM" };

    // "nan" or "inf" from a damaged document would otherwise become the parameter's value. Every
    // such entry goes, not only the first of its id: the framework applies them all.
    for (auto i = newState.getNumChildren(); --i >= 0;)
    {
        const auto entry = newState.getChild (i);
        keepFirstOfEachProperty (entry);

        if (entry.hasProperty (valueKey) && ! std::isfinite (static_cast<double> (entry[valueKey])))
            newState.removeChild (i, nullptr);
    }

    for (auto* p : parameters.processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        if (! newState.getChildWithProperty (idKey, ranged->paramID).isValid())
        {
            auto entry = juce::ValueTree (paramType);
            entry.setProperty (idKey, ranged->paramID, nullptr);
            entry.setProperty (valueKey, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
            newState.appendChild (entry, nullptr);
        }
    }

    parameters.replaceState (newState);
}

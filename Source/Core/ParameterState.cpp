#include "Core/ParameterState.h"

#include <cmath>

namespace
{
// A damaged document can name an attribute twice. The framework reads the first but writes the
// last, so such a state would change at its next save: keep the first of each name.
void copyFirstOfEachProperty (const juce::ValueTree& from, juce::ValueTree& to)
{
    for (int i = 0; i < from.getNumProperties(); ++i)
    {
        const auto name = from.getPropertyName (i);
        if (! to.hasProperty (name))
            to.setProperty (name, from[name], nullptr);
    }
}
} // namespace

void ParameterState::replace (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree newState)
{
    static const juce::Identifier idKey { "id" }, valueKey { "value" }, paramType { "PARAM" };

    // The document's root and entry tags play no part, but they would be written back as they came:
    // a tag that cannot be read again would make the next saved state unreadable. The state keeps
    // the tree's own names, and only entries that name a parameter.
    juce::ValueTree state (parameters.state.getType());

    for (const auto& child : newState)
    {
        if (! child.hasProperty (idKey))
            continue;

        juce::ValueTree entry (paramType);
        copyFirstOfEachProperty (child, entry);

        // "nan" or "inf" from a damaged document would otherwise become the parameter's value. Every
        // such entry goes, not only the first of its id: the framework applies them all.
        if (entry.hasProperty (valueKey) && ! std::isfinite (static_cast<double> (entry[valueKey])))
            continue;

        state.appendChild (entry, nullptr);
    }

    for (auto* p : parameters.processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        if (! state.getChildWithProperty (idKey, ranged->paramID).isValid())
        {
            auto entry = juce::ValueTree (paramType);
            entry.setProperty (idKey, ranged->paramID, nullptr);
            entry.setProperty (valueKey, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
            state.appendChild (entry, nullptr);
        }
    }

    parameters.replaceState (state);
}

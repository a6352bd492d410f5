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

// Whether the framework can turn a value's text into a number safely: its parser gathers an
// exponent's digits in an int, which overflows (undefined behaviour) past nine of them. No double
// has an exponent of more than three digits, so text with more is damage, not a value.
bool hasReadableExponent (const juce::var& value)
{
    if (! value.isString())
        return true;
    const auto text = value.toString();
    const auto e = text.indexOfAnyOf ("eE");
    if (e < 0)
        return true;
    auto digits = text.substring (e + 1).trimCharactersAtStart ("+-").initialSectionContainingOnly ("0123456789");
    digits = digits.trimCharactersAtStart ("0");
    return digits.length() <= 4;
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

        // "nan" or "inf" from a damaged document would otherwise become the parameter's value, and an
        // exponent of many digits cannot even be read. Every such entry goes, not only the first of
        // its id: the framework applies them all.
        if (entry.hasProperty (valueKey)
            && (! hasReadableExponent (entry[valueKey]) || ! std::isfinite (static_cast<double> (entry[valueKey]))))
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

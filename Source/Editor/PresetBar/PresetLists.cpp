/*
 * Numbers the names and finds presets by identifier rather than position, because the two differ
 * once an empty name is skipped.
 */
#include "Editor/PresetBar/PresetLists.h"

std::vector<PresetLists::Item> PresetLists::itemsFor (const juce::StringArray& names)
{
    std::vector<Item> items;

    // "A", "", "C" gives identifiers 1 and 3 at positions 0 and 1.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            items.push_back ({ i + 1, names[i] });

    return items;
}

juce::String PresetLists::presetText() const
{
    const auto index = presetIndex();
    return index >= 0 ? presets[static_cast<size_t> (index)].name : juce::String();
}

int PresetLists::presetIndex() const
{
    if (presetId == 0)
        return -1;

    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].id == presetId)
            return static_cast<int> (i);

    return -1;
}

int PresetLists::lastPresetIdNamed (const juce::String& name) const
{
    // Searching from the end lets the latest of several equal names win.
    for (auto it = presets.rbegin(); it != presets.rend(); ++it)
        if (it->name == name)
            return it->id;

    return 0;
}

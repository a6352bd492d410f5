#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// What the preset bar's two lists show, as plain values: the bank list with the shown (current)
// bank, and the preset list of that bank with the selected preset. The bar's combo boxes mirror it.
//
// Item identifiers are positions: the name at position i of the bank manager's list gets i + 1. An
// empty name is not listed but keeps its number, so the identifiers of the names after it do not
// shift.
class PresetLists
{
public:
    struct Item
    {
        int id = 0;
        juce::String name;

        bool operator== (const Item& other) const { return id == other.id && name == other.name; }
        bool operator!= (const Item& other) const { return ! (*this == other); }
    };

    static std::vector<Item> itemsFor (const juce::StringArray& names);

    // The name of the selected preset; empty when nothing is selected.
    juce::String presetText() const;

    // Position of the selected preset among the listed ones; -1 when nothing is selected.
    int presetIndex() const;

    // The identifier of the last listed preset of that name (the one a save just appended), or 0.
    int lastPresetIdNamed (const juce::String& name) const;

    std::vector<Item> banks;
    juce::String bankText; // the current bank; may name no listed bank, or be empty
    std::vector<Item> presets;
    int presetId = 0; // 0: nothing selected, the list shows its placeholder
};

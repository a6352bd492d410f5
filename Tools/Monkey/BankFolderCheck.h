#pragma once

#include <juce_core/juce_core.h>

// What the monkey's run must leave in the bank folder: every bank file still an XML bank document,
// and the factory bank byte for byte what it was when the check was made.
class BankFolderCheck
{
public:
    // Remembers the factory bank as it is now; the folder must already hold it.
    explicit BankFolderCheck (const juce::File& bankFolder);

    // One line per fault found; empty when the folder is as it should be.
    juce::StringArray problems() const;

    // The bank files the last call of problems() looked at.
    int banksChecked() const noexcept { return checked; }

private:
    juce::File folder;
    juce::MemoryBlock factoryBytes;
    mutable int checked = 0;
};

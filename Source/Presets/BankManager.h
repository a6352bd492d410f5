#pragma once

#include "Core/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// Everything that touches bank files: the bank folder, the default banks, the list of bank files,
// and loading, saving, renaming, deleting, importing and exporting. Message thread only.
//
// A bank is a ".nmbk" file in the bank folder; its name is the file name without extension.
// Every operation that takes a bank name refuses a name that isValidBankName rejects, so no
// operation reads, writes, moves or deletes anything outside the bank folder. Files are replaced
// in one step from a finished temporary file, so a failed write or copy leaves the old file whole.
class BankManager
{
public:
    // Uses the user's bank folder (see getDefaultBankFolder). This is what the plug-in uses.
    explicit BankManager (juce::AudioProcessorValueTreeState& parametersToUse);

    // Uses the given folder instead; for tests and tools.
    BankManager (juce::AudioProcessorValueTreeState& parametersToUse, const juce::File& folder);

    //==============================================================================
    static constexpr const char* fileExtension = ".nmbk";
    static constexpr const char* factoryBankName = "Factory";
    static constexpr const char* userBankName = "User";
    static constexpr int maxBankNameLength = 100;

    // Larger files are neither read nor imported: the largest bank anyone keeps is a few MB.
    static constexpr juce::int64 maxBankFileBytes = 16 * 1024 * 1024;

    // The user's application-data folder + "Orlith" / "Kestrune Series" / "Nimbara".
    static juce::File getDefaultBankFolder();

    // True for a plain file name that works on Windows and Linux alike: not empty, at most
    // maxBankNameLength characters, not "." or "..", no control characters, none of < > : " / \ | ? *,
    // no trailing dot or space, and not a reserved device name (CON, PRN, AUX, NUL, COM0-9,
    // LPT0-9, with or without extension).
    static bool isValidBankName (const juce::String& name);

    // The bank a name means: "Factory" or "User" for either name in another letter case, any other
    // name as it is. Where letter case counts, a bank "user" beside "User" could never be renamed
    // or deleted (the default banks are protected in any case); where it does not, it would be the
    // user bank's file under a name the list does not show.
    static juce::String bankNameMeant (const juce::String& name);

    //==============================================================================
    juce::File getBankFolder() const { return bankFolder; }

    // The file of a bank; an empty File for a name that is not a valid bank name.
    juce::File getBankFile (const juce::String& bankName) const;

    // Rescans the folder for bank files, in folder-listing order.
    void refreshBankList();

    // The names of the banks found by the last scan, in their order.
    juce::StringArray getBankNames() const;

    // The preset names of a bank in file order; empty for a missing, unreadable or foreign file.
    juce::StringArray getPresetNames (const juce::String& bankName) const;

    // Replaces the parameter state with a preset's; true if a preset was applied. A parameter the
    // preset does not name, or names with a value that is not a finite number, keeps its value; an
    // entry without a value gives the default. Empties the undo history; the engine keeps its tail.
    bool loadPreset (const juce::String& bankName, const juce::String& presetName);

    // Stores the current parameter state as a preset at the end of the bank (replacing the first
    // preset of that name), creating the bank if needed; true if the file was written. The preset
    // name must be trimmed and not empty. A default bank's name in another case saves into it.
    bool savePreset (const juce::String& bankName, const juce::String& presetName);

    // Renames a bank's file; false if the old bank is missing or the new name is taken. A default
    // bank's name in another letter case counts as taken.
    bool renameBank (const juce::String& oldName, const juce::String& newName);

    // Deletes a bank's file; true if a file was deleted.
    bool deleteBank (const juce::String& bankName);

    // Copies a file into the bank folder under its own file name; true if the copy exists afterwards.
    bool importBank (const juce::File& source);

    // Copies a bank's file to the destination, whose extension becomes ".nmbk"; true if copied.
    bool exportBank (const juce::String& bankName, const juce::File& destination) const;

    //==============================================================================
    struct FactoryPreset
    {
        const char* name;
        std::array<float, ParameterIds::count> values; // real values, in ParameterIds::all order
    };

    // The presets of "Factory.nmbk", written when that file is missing at construction. The values
    // of "Init Space" are also what an "initialise" action sets.
    static const std::array<FactoryPreset, 5> factoryPresets;

private:
    void createDefaultBanks();
    std::unique_ptr<juce::XmlElement> createFactoryBank();

    juce::AudioProcessorValueTreeState& parameters;
    const juce::File bankFolder;
    juce::Array<juce::File> bankFiles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BankManager)
};

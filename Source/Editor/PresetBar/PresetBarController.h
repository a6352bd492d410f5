#pragma once

#include "Editor/PresetBar/PresetDialogs.h"
#include "Editor/PresetBar/PresetLists.h"

#include <functional>
#include <memory>

class NimbaraAudioProcessor;

// The preset bar's decisions, in plain code: what the bank and preset lists show, which preset
// is loaded when, and every action behind SAVE, INIT, UNDO, REDO and the menu, with its checks,
// messages and bank-manager calls. It talks to windows and file choosers only through
// PresetDialogs, so tests answer them with scripted replies. Message thread only.
//
// An answer that arrives after the controller is gone is dropped: the callbacks it hands out hold
// only a weak reference to it.
class PresetBarController
{
public:
    explicit PresetBarController (PresetDialogs& dialogsToUse);
    ~PresetBarController();

    // The entries of the menu list, by item identifier.
    enum MenuItem
    {
        menuTitle = 1,
        aboutItem,
        importItem,
        exportItem,
        renameItem,
        deleteItem
    };

    //==============================================================================
    // Lists the banks and shows "Factory" with its presets, none selected; loads nothing.
    void setProcessor (NimbaraAudioProcessor& processorToUse);
    bool hasProcessor() const noexcept { return processor != nullptr; }

    const PresetLists& getLists() const noexcept { return lists; }

    // Called whenever the lists change, also when a dialog's answer changed them later.
    std::function<void()> onListsChanged;

    //==============================================================================
    void refreshBankBox();
    void refreshPresetBox();

    // Shows a bank and lists its presets without selecting or loading one.
    void showBank (const juce::String& bankName);

    // Shows a bank as a user's pick would: lists its presets and loads the first.
    void selectBank (const juce::String& bankName);

    // The user picked a bank or a preset in the lists.
    void bankPicked (const juce::String& bankName);
    void presetPicked (int presetId);

    // Moves the preset selection by `step` with wrap-around and loads the preset.
    void stepPreset (int step);

    void undo();
    void redo();

    //==============================================================================
    void save();
    void initialise();
    void showAbout();
    void importBank();
    void exportBank();
    void renameBank();
    void deleteBank();

    // Runs the action of a menu entry; the title entry does nothing.
    void runMenuItem (int itemId);

    // The About box's text.
    static juce::String aboutMessage();

private:
    void listsChanged();
    void refillBanks();
    void refillPresets();
    void showBankQuietly (const juce::String& bankName);
    void selectPreset (int presetId);
    void runBankChange();

    void saveAnswered (const PresetDialogs::FormAnswer& answer);
    void saveConfirmed (const juce::String& bank, const juce::String& preset);
    void initialiseConfirmed();
    void renameAnswered (const juce::String& bank, const juce::String& newName);
    void deleteConfirmed (const juce::String& bank);
    void importChosen (const juce::File& file);
    void exportChosen (const juce::String& bank, const juce::File& destination);

    // Wraps an answer handler so it runs only while this controller exists.
    template <typename Handler>
    auto whileAlive (Handler handler) const;

    PresetDialogs& dialogs;
    NimbaraAudioProcessor* processor = nullptr;
    PresetLists lists;
    const std::shared_ptr<const bool> alive = std::make_shared<const bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBarController)
};

/*
 * Keeps the bank and preset lists as plain data and turns user actions into calls on the
 * processor's bank manager, undo manager and parameters. An action that needs an answer runs in
 * steps: the first opens a dialog and returns, and a method named for the answer, such as
 * saveAnswered or saveConfirmed, carries on later. The private refill and select helpers change
 * the lists silently; the method that called them then reports once through listsChanged, so the
 * view never sees a half-changed state. Before setProcessor there is no bank to work on.
 */
#include "Editor/PresetBar/PresetBarController.h"

#include "Core/NimbaraAudioProcessor.h"
#include "Core/ParameterIds.h"

namespace
{
using Icon = PresetDialogs::Icon;

const juce::String factoryBank { BankManager::factoryBankName };
const juce::String userBank { BankManager::userBankName };

// The default banks are protected in any letter case: on a file system that ignores case (the
// one we ship for) "factory" is the factory bank's file.
bool isFactoryBank (const juce::String& name) { return name.equalsIgnoreCase (factoryBank); }
bool isDefaultBank (const juce::String& name) { return isFactoryBank (name) || name.equalsIgnoreCase (userBank); }

// Which bank names the bank manager refuses (BankManager::isValidBankName), for the user.
const juce::String bankNameRules {
    "Bank names cannot contain the characters < > : \" / \\ | ? * or control characters, cannot end with a dot or "
    "a space, cannot be longer than 100 characters, and cannot be \".\", \"..\" or a device name the system "
    "reserves (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9)."
};

const juce::String savePresetTitle { "Save Preset" };
const juce::String importTitle { "Import Bank" };
const juce::String exportTitle { "Export Bank" };
const juce::String renameTitle { "Rename Bank" };
const juce::String deleteTitle { "Delete Bank" };
const juce::String bankPattern { "*.nmbk" };

juce::String quoted (const juce::String& text) { return "'" + text + "'"; }
} // namespace

//==============================================================================
PresetBarController::PresetBarController (PresetDialogs& dialogsToUse) : dialogs (dialogsToUse) {}

PresetBarController::~PresetBarController() = default;

// Wraps a dialog handler so that it runs only while this controller exists. The weak pointer
// follows `alive`, which goes with the controller, and an answer that comes after that finds it
// expired and is dropped. The handlers capture a bare this, so each one given to a dialog must
// pass through here. The return type is deduced from the body, so this definition has to stay
// above its first use.
template <typename Handler>
auto PresetBarController::whileAlive (Handler handler) const
{
    return [weak = std::weak_ptr<const bool> (alive), handler = std::move (handler)] (const auto&... args) {
        if (! weak.expired())
            handler (args...);
    };
}

void PresetBarController::setProcessor (NimbaraAudioProcessor& processorToUse)
{
    processor = &processorToUse;
    refillBanks();
    // Not selectBank, which would also load the bank's first preset over the current parameter
    // values.
    showBankQuietly (factoryBank);
    listsChanged();
}

void PresetBarController::listsChanged()
{
    if (onListsChanged != nullptr)
        onListsChanged();
}

//==============================================================================
void PresetBarController::refreshBankBox()
{
    refillBanks();
    listsChanged();
}

void PresetBarController::refreshPresetBox()
{
    refillPresets();
    listsChanged();
}

// Lists the bank's presets with none selected and loads nothing, whereas selectBank goes on to
// load the first one.
void PresetBarController::showBank (const juce::String& bankName)
{
    showBankQuietly (bankName);
    listsChanged();
}

void PresetBarController::selectBank (const juce::String& bankName)
{
    if (processor == nullptr)
        return;

    // Set before runBankChange, which reads the presets of the bank named here.
    lists.bankText = bankName;
    runBankChange();
    listsChanged();
}

void PresetBarController::bankPicked (const juce::String& bankName) { selectBank (bankName); }

void PresetBarController::presetPicked (int presetId)
{
    selectPreset (presetId);
    listsChanged();
}

void PresetBarController::stepPreset (int step)
{
    const auto count = static_cast<int> (lists.presets.size());

    // Also keeps the remainder below from dividing by zero. Steps wrap at both ends: of 5 presets,
    // ">" on index 4 gives (5 + 4 + 1) % 5 = 0 and "<" on index 0 gives (5 + 0 - 1) % 5 = 4. The
    // second addition is for steps larger than the list: -7 from index 0 leaves -2, which becomes
    // 3.
    if (count == 0)
        return;

    // With nothing selected the index counts as -1, so ">" goes to the first preset.
    const auto index = (((count + lists.presetIndex() + step) % count) + count) % count;
    // With a single preset the step lands on the one already selected, and selectPreset then loads
    // nothing.
    selectPreset (lists.presets[static_cast<size_t> (index)].id);
    listsChanged();
}

void PresetBarController::undo()
{
    if (processor != nullptr)
        processor->undoManager.undo();
}

void PresetBarController::redo()
{
    if (processor != nullptr)
        processor->undoManager.redo();
}

//==============================================================================
void PresetBarController::refillBanks()
{
    if (processor == nullptr)
        return;

    lists.banks = PresetLists::itemsFor (processor->bankManager.getBankNames());
    // Forgets the shown bank but leaves the presets alone, so a caller that wants a bank shown
    // must name one afterwards, as setProcessor and the save, import, rename and delete steps do.
    lists.bankText.clear();
}

void PresetBarController::refillPresets()
{
    if (processor == nullptr)
        return;

    lists.presets = PresetLists::itemsFor (processor->bankManager.getPresetNames (lists.bankText));
    // No selection. An id kept from the previous list could belong to another preset here, and
    // selectPreset would take that preset for the selected one and not load it.
    lists.presetId = 0;
}

void PresetBarController::showBankQuietly (const juce::String& bankName)
{
    // The name goes in first because refillPresets looks the presets up by it.
    lists.bankText = bankName;
    refillPresets();
}

// Picking a preset loads it; picking the one already selected changes nothing, as a list would.
void PresetBarController::selectPreset (int presetId)
{
    if (presetId == lists.presetId)
        return;

    // Stored before loading, because presetIndex and presetText find the preset through this id.
    // An id that is not in the list gives a negative index and loads nothing.
    lists.presetId = presetId;

    // A preset that cannot be loaded leaves the parameters as they were.
    if (processor != nullptr && lists.presetIndex() >= 0)
        processor->bankManager.loadPreset (lists.bankText, lists.presetText());
}

void PresetBarController::runBankChange()
{
    // This also sets the selection to 0, so the first preset is loaded again even when the same
    // bank is picked twice. A bank without presets leaves the parameters unchanged.
    refillPresets();

    // The first listed preset, even when a preset without a name comes before it in the file.
    if (! lists.presets.empty())
        selectPreset (lists.presets.front().id);
}

//==============================================================================
void PresetBarController::save()
{
    // This test serves saveConfirmed too, which runs later and uses the pointer untested:
    // setProcessor takes a reference, so the pointer does not become null again.
    if (processor == nullptr)
        return;

    // Saving straight back into the factory bank would be refused, so the field offers "User" then.
    const auto current = lists.bankText.trim();
    // For example "factory" offers "User", while "Pads" offers "Pads".
    const auto initialBank = current.isEmpty() || isFactoryBank (current) ? userBank : current;

    PresetDialogs::Form form;
    form.title = savePresetTitle;
    form.message = "Configure bank and preset names:";
    // saveAnswered reads the texts under the names "presetName" and "bankSelect", so these must
    // match there.
    form.fields = { { "presetName", "Preset Name:", "New Preset", {}, false },
                    { "bankSelect", "Bank:", initialBank, processor->bankManager.getBankNames(), true } };
    form.buttons = { { "Save", 1 }, { "Cancel", 0 } };

    dialogs.showForm (form, whileAlive ([this] (const PresetDialogs::FormAnswer& answer) { saveAnswered (answer); }));
}

void PresetBarController::saveAnswered (const PresetDialogs::FormAnswer& answer)
{
    if (answer.result == 0)
        return;

    // "user" saves into the user bank, so the confirmation and the lists show that bank's own name.
    const auto bank = BankManager::bankNameMeant (answer.text["bankSelect"].trim());
    // Trimmed, so a name of spaces alone counts as empty and " Pad " is saved as "Pad".
    const auto preset = answer.text["presetName"].trim();

    // The refusals in this order: an empty bank is reported even when the preset name is empty too.
    if (bank.isEmpty())
        return dialogs.showMessage (Icon::warning, savePresetTitle, "Bank name cannot be empty.");

    // Ignores letter case, so "FACTORY" is refused here as well.
    if (isFactoryBank (bank))
        return dialogs.showMessage (Icon::warning, savePresetTitle,
                                    "Cannot save presets directly to the read-only 'Factory' bank. Please choose a "
                                    "different bank name.");

    if (preset.isEmpty())
        return dialogs.showMessage (Icon::warning, savePresetTitle, "Preset name cannot be empty.");

    // The confirmation carries the names as they are now, whatever the lists show later.
    dialogs.confirm (Icon::question, "Confirm Save",
                     "Are you sure you want to save the preset " + quoted (preset) + " to bank " + quoted (bank) + "?",
                     whileAlive ([this, bank, preset] (bool yes) {
                         // On "No" nothing is saved and the form does not come back.
                         if (yes)
                             saveConfirmed (bank, preset);
                     }));
}

void PresetBarController::saveConfirmed (const juce::String& bank, const juce::String& preset)
{
    auto& banks = processor->bankManager;

    // The bank manager reports only success or failure, so the reason is worked out afterwards: a
    // name it does not accept gets the naming rules, and anything else is put down to writing the
    // file.
    if (! banks.savePreset (bank, preset))
    {
        // The lists stay as they were: nothing new is there to show.
        const auto why = BankManager::isValidBankName (bank) ? "The bank file could not be written in the bank folder:\n"
                                                                   + banks.getBankFolder().getFullPathName()
                                                             : bankNameRules;
        dialogs.showMessage (Icon::warning, savePresetTitle,
                             "The preset " + quoted (preset) + " could not be saved to bank " + quoted (bank) + ".\n\n"
                                 + why);
        return;
    }

    // Read again because the save may have created a new bank.
    refillBanks();
    // Shown without loading: the parameters already hold the sound just saved, and selectBank
    // would replace it with the bank's first preset. For the same reason the id below is set
    // directly and not through selectPreset.
    showBankQuietly (bank);

    // The saved preset is the last of its name: a save moves it to the end of the bank.
    lists.presetId = lists.lastPresetIdNamed (preset);
    listsChanged();
}

//==============================================================================
void PresetBarController::initialise()
{
    dialogs.confirm (Icon::question, "Initialize Settings",
                     "Are you sure you want to initialize all parameters to their default settings?",
                     whileAlive ([this] (bool yes) {
                         if (yes)
                             initialiseConfirmed();
                     }));
}

void PresetBarController::initialiseConfirmed()
{
    // Tested here because initialise asks its question without looking for a processor.
    if (processor == nullptr)
        return;

    // One undo step takes the whole initialisation back.
    processor->undoManager.beginNewTransaction ("Initialize Parameters");

    // "Init Space", bypass (last in the table) included, which it holds off.
    const auto& initSpace = BankManager::factoryPresets.front();
    // The reset relies on this preset being first in the table; debug builds stop here if the
    // order has changed.
    jassert (juce::String (initSpace.name) == "Init Space");

    // The preset's values are matched to the parameters by position, so both tables must keep the
    // same order. The values are in the parameter's own units while setValueNotifyingHost expects
    // 0 to 1, hence the conversion: on a linear range of 0 to 200, 50 becomes 0.25. An id without
    // a parameter is skipped.
    for (size_t i = 0; i < ParameterIds::all.size(); ++i)
        if (auto* parameter = processor->parameters.getParameter (ParameterIds::all[i]))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (initSpace.values[i]));

    // The tail goes with the old settings; the lists keep showing what they showed.
    processor->requestReset();
}

juce::String PresetBarController::aboutMessage()
{
    const auto juceVersion =
        juce::String (JUCE_MAJOR_VERSION) + "." + juce::String (JUCE_MINOR_VERSION) + "." + juce::String (JUCE_BUILDNUMBER);

    // Starts with a juce::String because two string literals cannot be joined with +.
    return juce::String ("Version ") + JucePlugin_VersionString + "\n" + JucePlugin_Name + "\n" + "Developed by Orlith\n\n"
           + "Built with JUCE " + juceVersion + "\n"
           + "JUCE is used under the GNU General Public License, version 3, the terms under which " + JucePlugin_Name
           + " itself is distributed. JUCE is a trademark of Raw Material Software Limited. "
           + "The terms of the licence are published at https://www.gnu.org/licenses/gpl-3.0.html";
}

void PresetBarController::showAbout()
{
    dialogs.showMessage (Icon::information, juce::String ("About ") + JucePlugin_Name, aboutMessage());
}

//==============================================================================
void PresetBarController::importBank()
{
    if (processor == nullptr)
        return;

    dialogs.chooseFileToOpen ("Select Bank to Import", bankPattern, whileAlive ([this] (const juce::File& file) {
                                  // An empty File means that the chooser was cancelled, so nothing
                                  // is reported.
                                  if (file != juce::File())
                                      importChosen (file);
                              }));
}

void PresetBarController::importChosen (const juce::File& file)
{
    auto& banks = processor->bankManager;

    // The file is tested first, so the bank manager is never asked to import a folder or a file
    // that has gone since it was chosen.
    if (file.existsAsFile() && banks.importBank (file))
    {
        refillBanks();
        // The bank goes by the file's name without its extension. Selecting it also loads its
        // first preset, so an import changes the sound.
        selectBank (file.getFileNameWithoutExtension());
        return;
    }

    // importBank does not say why it refused, so the causes are tested in turn and the first that
    // fits is reported. A file that is both badly named and too large is reported for its name;
    // what fits none of the tests is taken for a failed copy.
    const auto why = ! file.existsAsFile() ? juce::String ("The file does not exist.")
                     : ! BankManager::isValidBankName (file.getFileNameWithoutExtension())
                         ? "Its name cannot be a bank name. " + bankNameRules
                     : file.getSize() > BankManager::maxBankFileBytes
                         ? juce::String ("The file is larger than any bank: more than 16 MB.")
                         : "It could not be copied into the bank folder:\n" + banks.getBankFolder().getFullPathName();

    dialogs.showMessage (Icon::warning, importTitle,
                         "The file " + quoted (file.getFullPathName()) + " could not be imported.\n\n" + why);
}

void PresetBarController::exportBank()
{
    if (processor == nullptr)
        return;

    // Copied now and carried by the handler, so picking another bank while the chooser is open
    // does not change what is exported.
    const auto bank = lists.bankText;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // A name that is not valid for a bank is not offered as a file name; the chooser then gets
    // just the documents folder.
    const auto suggested =
        BankManager::isValidBankName (bank) ? documents.getChildFile (bank + BankManager::fileExtension) : documents;

    dialogs.chooseFileToSave (exportTitle, bankPattern, suggested, whileAlive ([this, bank] (const juce::File& file) {
                                  if (file != juce::File())
                                      exportChosen (bank, file);
                              }));
}

void PresetBarController::exportChosen (const juce::String& bank, const juce::File& destination)
{
    const auto& banks = processor->bankManager;

    if (banks.exportBank (bank, destination))
        return;

    // Where the bank manager writes: the destination with the bank extension.
    const auto target = destination.getFileExtension() == BankManager::fileExtension
                            ? destination
                            : destination.withFileExtension (BankManager::fileExtension);
    const auto source = banks.getBankFile (bank);

    // The empty name is tested first, since it would otherwise be reported as a missing file. The
    // comparison uses target and not destination: a choice with another extension can still end up
    // as the bank's own file once the extension is replaced.
    const auto why = bank.isEmpty()            ? juce::String ("No bank is selected.")
                     : ! source.existsAsFile() ? juce::String ("The bank has no file in the bank folder.")
                     : source == target        ? juce::String ("That is the bank's own file.")
                                               : juce::String ("The file could not be written there.");

    dialogs.showMessage (Icon::warning, exportTitle,
                         "The bank " + quoted (bank) + " could not be exported to " + quoted (target.getFullPathName())
                             + ".\n\n" + why);
}

//==============================================================================
void PresetBarController::renameBank()
{
    if (processor == nullptr)
        return;

    const auto bank = lists.bankText;

    // Checked before the form opens, so the user is not asked for a name that could not be used.
    if (isDefaultBank (bank))
        return dialogs.showMessage (Icon::warning, renameTitle, "Cannot rename the default bank " + quoted (bank) + ".");

    PresetDialogs::Form form;
    form.title = renameTitle;
    form.message = "Enter a new name for the bank:";
    // The form starts with the current name; confirming it unchanged ends in renameAnswered
    // without any change.
    form.fields = { { "bankName", "Bank Name", bank, {}, false } };
    form.buttons = { { "Rename", 1 }, { "Cancel", 0 } };

    dialogs.showForm (form, whileAlive ([this, bank] (const PresetDialogs::FormAnswer& answer) {
                          if (answer.result != 0)
                              renameAnswered (bank, answer.text["bankName"].trim());
                      }));
}

void PresetBarController::renameAnswered (const juce::String& bank, const juce::String& newName)
{
    // A refused rename (onto a bank that exists, for one) changes nothing and says nothing.
    if (newName.isEmpty() || newName == bank || ! processor->bankManager.renameBank (bank, newName))
        return;

    refillBanks();
    // Only shown: the presets are the same under the new name, so the current parameters stay,
    // though no preset is selected in the list afterwards.
    showBank (newName);
}

void PresetBarController::deleteBank()
{
    if (processor == nullptr)
        return;

    // The question and the deletion both use this copy, so what is deleted is the bank the user
    // was asked about, even if the lists have moved on.
    const auto bank = lists.bankText;

    if (isDefaultBank (bank))
        return dialogs.showMessage (Icon::warning, deleteTitle, "Cannot delete the default bank " + quoted (bank) + ".");

    dialogs.confirm (Icon::warning, "Confirm Delete Bank",
                     "Are you sure you want to delete the bank " + quoted (bank) + "? This action cannot be undone.",
                     whileAlive ([this, bank] (bool yes) {
                         if (yes)
                             deleteConfirmed (bank);
                     }));
}

void PresetBarController::deleteConfirmed (const juce::String& bank)
{
    processor->bankManager.deleteBank (bank);
    // The list is read again whatever came of the deletion, so it shows the banks that are really
    // there.
    refillBanks();
    // Falls back to a bank that cannot be deleted from here. This loads its first preset and so
    // replaces the current sound.
    selectBank (factoryBank);
}

void PresetBarController::runMenuItem (int itemId)
{
    // An id outside these five does nothing, and that includes the title entry.
    switch (itemId)
    {
        case aboutItem:
            return showAbout();
        case importItem:
            return importBank();
        case exportItem:
            return exportBank();
        case renameItem:
            return renameBank();
        case deleteItem:
            return deleteBank();
        default:
            return;
    }
}

#pragma once

#include "Editor/PresetBar/PresetBarController.h"
#include "Editor/PresetBar/PresetDialogs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class NimbaraAudioProcessor;

// The strip across the top of the editor: product name, bank and preset lists, "<" ">", SAVE,
// INIT, UNDO, REDO, the menu list, BYPASS and KILL. It draws and forwards: what the lists show and
// what each action does is decided by its PresetBarController.
//
// The editor calls attachBypass (parameters, "bypass") and then setProcessor, which lists the
// banks, shows "Factory" without loading a preset and connects KILL to the processor.
class PresetBarComponent : public juce::Component, private juce::Timer
{
public:
    // Dialogs in alert windows and the system's file choosers.
    PresetBarComponent();
    // Dialogs through `dialogs` instead (tests answer them with scripted replies).
    explicit PresetBarComponent (std::shared_ptr<PresetDialogs> dialogs);
    ~PresetBarComponent() override;

    // Binds BYPASS to the parameter; with no such parameter, BYPASS is disabled and unbound.
    void attachBypass (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId);

    void setProcessor (NimbaraAudioProcessor& processor);

    // The lists' operations, decided by the controller (see PresetBarController).
    void refreshBankBox() { controller.refreshBankBox(); }
    void refreshPresetBox() { controller.refreshPresetBox(); }
    void showBank (const juce::String& bankName) { controller.showBank (bankName); }
    void selectBank (const juce::String& bankName) { controller.selectBank (bankName); }
    void stepPreset (int step) { controller.stepPreset (step); }

    // Shows the bypass state on the button and as a reddish overlay on the bar.
    void updateBypassLook (bool on);

    // The timer's work: UNDO and REDO enabled as the undo history allows, and the bypass look kept
    // in step with the button. Public so that tools and tests can run it without a message loop.
    void tick();

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    friend struct PresetBarTestAccess;

    void timerCallback() override { tick(); }
    void showLists();
    void menuItemChosen();

    NimbaraAudioProcessor* processor = nullptr;

    juce::ComboBox bankBox, presetBox;
    juce::TextButton previousButton { "<" }, nextButton { ">" }, saveButton { "SAVE" }, initButton { "INIT" },
        undoButton { "UNDO" }, redoButton { "REDO" };
    juce::ComboBox menuBox;
    juce::TextButton bypassButton { "BYPASS" }, killButton { "KILL" };
    bool bypassed = false;

    // Destroyed in reverse order: the controller first, so an answer arriving later is dropped,
    // then the dialogs, while the children above still exist. Releasing an open file chooser can
    // dispatch messages (on Windows until the chooser's thread ends), and whatever runs then finds
    // the bar whole.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    const std::shared_ptr<PresetDialogs> dialogs;
    PresetBarController controller; // uses the dialogs

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBarComponent)
};

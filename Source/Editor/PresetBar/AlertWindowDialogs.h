#pragma once

#include "Editor/LookAndFeel/CustomLookAndFeel.h"
#include "Editor/PresetBar/PresetDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// The preset bar's dialogs on screen: asynchronous modal alert windows in the editor's look, and
// the system's file choosers. Windows still open when this object goes (the editor closed) are
// closed with it and their answers dropped; a chooser still open is released without an answer.
class AlertWindowDialogs final : public PresetDialogs
{
public:
    // Windows are centred on `associatedComponent`, which must outlive this object.
    explicit AlertWindowDialogs (juce::Component& associatedComponent);
    ~AlertWindowDialogs() override;

    void showForm (const Form& form, std::function<void (const FormAnswer&)> onClose) override;
    void showMessage (Icon icon, const juce::String& title, const juce::String& message) override;
    void confirm (Icon icon, const juce::String& title, const juce::String& message,
                  std::function<void (bool yes)> onAnswer) override;
    void chooseFileToOpen (const juce::String& title, const juce::String& pattern,
                           std::function<void (const juce::File&)> onChosen) override;
    void chooseFileToSave (const juce::String& title, const juce::String& pattern, const juce::File& suggested,
                           std::function<void (const juce::File&)> onChosen) override;

private:
    std::unique_ptr<juce::AlertWindow> createWindow (Icon icon, const juce::String& title, const juce::String& message);

    // Shows the window modally; `onClose` gets the result and the window before it is deleted.
    void open (std::unique_ptr<juce::AlertWindow> window, std::function<void (int, juce::AlertWindow&)> onClose);

    void launchChooser (std::unique_ptr<juce::FileChooser> chooser, int flags,
                        std::function<void (const juce::File&)> onChosen);

    juce::Component& associated;
    CustomLookAndFeel lookAndFeel; // the windows live on the desktop, outside the editor's look
    std::vector<juce::Component::SafePointer<juce::AlertWindow>> openWindows;
    std::unique_ptr<juce::FileChooser> fileChooser; // at most one; a new one replaces it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlertWindowDialogs)
};

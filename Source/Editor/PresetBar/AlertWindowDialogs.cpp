/*
 * Turns each request into an alert window or a file chooser that answers later through a callback,
 * so every call returns before the user has replied. Window requests go through createWindow, get
 * their fields and buttons, and end in open, which makes them modal and passes ownership on. The
 * object keeps only weak pointers to these windows, enough to close what is left when it goes.
 * File requests meet in launchChooser, which holds the one active chooser.
 */
#include "Editor/PresetBar/AlertWindowDialogs.h"

#include <algorithm>

namespace
{
juce::MessageBoxIconType iconTypeOf (PresetDialogs::Icon icon)
{
    // With no default label, a compiler that checks enum switches can point out an icon added
    // later. The value none leaves the switch and gets NoIcon.
    switch (icon)
    {
        case PresetDialogs::Icon::information:
            return juce::MessageBoxIconType::InfoIcon;
        case PresetDialogs::Icon::question:
            return juce::MessageBoxIconType::QuestionIcon;
        case PresetDialogs::Icon::warning:
            return juce::MessageBoxIconType::WarningIcon;
        case PresetDialogs::Icon::none:
            break;
    }
    return juce::MessageBoxIconType::NoIcon;
}

// Return presses the first button, Escape the one that answers 0.
void addButtons (juce::AlertWindow& window, const std::vector<PresetDialogs::Button>& buttons)
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        // The position is tested first, so a first button that answers 0 gets Return and not
        // Escape. A later button with another result gets an empty KeyPress, which means no
        // shortcut.
        const auto key = i == 0                   ? juce::KeyPress (juce::KeyPress::returnKey)
                         : buttons[i].result == 0 ? juce::KeyPress (juce::KeyPress::escapeKey)
                                                  : juce::KeyPress();
        window.addButton (buttons[i].text, buttons[i].result, key);
    }
}
} // namespace

AlertWindowDialogs::AlertWindowDialogs (juce::Component& associatedComponent) : associated (associatedComponent) {}

// Windows closed earlier have left null pointers here, and deleting null does nothing. The rest
// must go in this body, before the members are destroyed, because they still draw with
// lookAndFeel.
AlertWindowDialogs::~AlertWindowDialogs()
{
    // Deleting a modal window ends its modal state; its callback then finds the window gone.
    for (auto& window : openWindows)
        delete window.getComponent();
}

std::unique_ptr<juce::AlertWindow> AlertWindowDialogs::createWindow (Icon icon, const juce::String& title,
                                                                     const juce::String& message)
{
    auto window = std::make_unique<juce::AlertWindow> (title, message, iconTypeOf (icon), &associated);
    window->setLookAndFeel (&lookAndFeel);
    return window;
}

void AlertWindowDialogs::open (std::unique_ptr<juce::AlertWindow> window,
                               std::function<void (int, juce::AlertWindow&)> onClose)
{
    // A SafePointer turns null when its window is deleted. Nothing else removes such entries, so
    // without this the vector would grow with each dialog shown.
    openWindows.erase (std::remove_if (openWindows.begin(), openWindows.end(),
                                       [] (const auto& openWindow) { return openWindow.getComponent() == nullptr; }),
                       openWindows.end());

    // From here on the modal manager owns the window and deletes it after the callback.
    auto* shown = window.release();
    openWindows.emplace_back (shown);

    // The first argument takes the keyboard focus, the last one has the window deleted once it is
    // dismissed.
    shown->enterModalState (true,
                            juce::ModalCallbackFunction::create (
                                [safe = juce::Component::SafePointer<juce::AlertWindow> (shown), onClose] (int result) {
                                    if (safe != nullptr)
                                        onClose (result, *safe);
                                }),
                            true);
}

void AlertWindowDialogs::showForm (const Form& form, std::function<void (const FormAnswer&)> onClose)
{
    auto window = createWindow (form.icon, form.title, form.message);

    for (const auto& field : form.fields)
    {
        if (field.isList)
        {
            // The choices are suggestions: the list is made editable so that a name outside them
            // can be typed, and the initial text need not be among them either.
            window->addComboBox (field.name, field.choices, field.label);
            auto* list = window->getComboBoxComponent (field.name);
            list->setEditableText (true);
            list->setText (field.initialText, juce::dontSendNotification);
        }
        else
        {
            window->addTextEditor (field.name, field.initialText, field.label);
        }
    }

    addButtons (*window, form.buttons);

    // The fields are copied into the callback because form is only a reference and may be gone
    // when the answer comes.
    open (std::move (window), [fields = form.fields, onClose] (int result, juce::AlertWindow& closed) {
        FormAnswer answer;
        answer.result = result;

        for (const auto& field : fields)
        {
            // The texts are read whichever button closed the window, so the receiver must check
            // the result before using them.
            const auto* list = field.isList ? closed.getComboBoxComponent (field.name) : nullptr;
            answer.text.set (field.name, list != nullptr ? list->getText() : closed.getTextEditorContents (field.name));
        }

        onClose (answer);
    });
}

void AlertWindowDialogs::showMessage (Icon icon, const juce::String& title, const juce::String& message)
{
    auto window = createWindow (icon, title, message);
    addButtons (*window, { { "OK", 1 } });
    open (std::move (window), [] (int, juce::AlertWindow&) {});
}

void AlertWindowDialogs::confirm (Icon icon, const juce::String& title, const juce::String& message,
                                  std::function<void (bool yes)> onAnswer)
{
    auto window = createWindow (icon, title, message);
    // Yes comes first and so answers to Return, while No answers 0 and so takes Escape.
    addButtons (*window, { { "Yes", 1 }, { "No", 0 } });
    open (std::move (window), [onAnswer] (int result, juce::AlertWindow&) { onAnswer (result != 0); });
}

void AlertWindowDialogs::launchChooser (std::unique_ptr<juce::FileChooser> chooser, int flags,
                                        std::function<void (const juce::File&)> onChosen)
{
    // Replacing an open chooser releases it, and its answer never comes.
    fileChooser = std::move (chooser);
    // The chooser must stay alive until it answers, hence the member and not a local. After a
    // cancel getResult gives an empty File, which the receiver has to tell from a real choice.
    fileChooser->launchAsync (flags, [onChosen] (const juce::FileChooser& closed) { onChosen (closed.getResult()); });
}

void AlertWindowDialogs::chooseFileToOpen (const juce::String& title, const juce::String& pattern,
                                           std::function<void (const juce::File&)> onChosen)
{
    // An empty File names no starting place, and the last argument asks for the system's own
    // dialog.
    launchChooser (std::make_unique<juce::FileChooser> (title, juce::File(), pattern, true),
                   juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, std::move (onChosen));
}

void AlertWindowDialogs::chooseFileToSave (const juce::String& title, const juce::String& pattern,
                                           const juce::File& suggested, std::function<void (const juce::File&)> onChosen)
{
    launchChooser (std::make_unique<juce::FileChooser> (title, suggested, pattern, true),
                   juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting,
                   std::move (onChosen));
}

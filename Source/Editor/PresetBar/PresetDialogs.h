#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// The windows and file choosers the preset bar opens, as far as its decisions need them. Every
// call returns at once; the callback runs once, later, with the user's answer. The preset bar's
// controller says exactly what each window holds, so tests can answer it with scripted replies
// while the real implementation (AlertWindowDialogs) only puts it on screen.
class PresetDialogs
{
public:
    enum class Icon
    {
        none,
        information,
        question,
        warning
    };

    // A text field, or with `isList` an editable list offering `choices`.
    struct Field
    {
        juce::String name, label, initialText;
        juce::StringArray choices;
        bool isList = false;
    };

    struct Button
    {
        juce::String text;
        int result = 0;
    };

    struct Form
    {
        Icon icon = Icon::none;
        juce::String title, message;
        std::vector<Field> fields;
        std::vector<Button> buttons;
    };

    struct FormAnswer
    {
        int result = 0;             // the result of the button that closed the window
        juce::StringPairArray text; // field name -> text as the user left it
    };

    virtual ~PresetDialogs() = default;

    // A window with fields and buttons.
    virtual void showForm (const Form& form, std::function<void (const FormAnswer&)> onClose) = 0;

    // A message box with the one button "OK".
    virtual void showMessage (Icon icon, const juce::String& title, const juce::String& message) = 0;

    // A box with the buttons "Yes" (true) and "No" (false).
    virtual void confirm (Icon icon, const juce::String& title, const juce::String& message,
                          std::function<void (bool yes)> onAnswer) = 0;

    // The system's file chooser for one existing file; the callback gets File() when cancelled.
    virtual void chooseFileToOpen (const juce::String& title, const juce::String& pattern,
                                   std::function<void (const juce::File&)> onChosen) = 0;

    // The system's file chooser for a file to write, starting at `suggested`; File() when cancelled.
    virtual void chooseFileToSave (const juce::String& title, const juce::String& pattern, const juce::File& suggested,
                                   std::function<void (const juce::File&)> onChosen) = 0;
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A combo box that screen readers know by its title ("Reverb Mode") and can set by item text.
// The framework's own combo box gives them the selected item as its name and a read-only value.
class AccessibleComboBox : public juce::ComboBox
{
public:
    AccessibleComboBox() = default;

    // Selects the item whose text matches (ignoring case and surrounding spaces), as if the user
    // picked it; false, and no change, when no item matches.
    bool selectItemByText (const juce::String& text);

    // Public so that tests can reach the handler without a window on screen.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccessibleComboBox)
};

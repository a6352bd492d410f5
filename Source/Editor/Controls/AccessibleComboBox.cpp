/*
 * Lets assistive software read a combo box's text, set it by item text, open its list and learn
 * whether the list is open. The box creates a handler, and the handler owns the text value
 * interface. Both keep a plain reference to the box, so neither may outlive it.
 */
#include "Editor/Controls/AccessibleComboBox.h"

namespace
{
class SelectionValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit SelectionValue (AccessibleComboBox& b) : box (b) {}

    bool isReadOnly() const override { return false; }
    juce::String getCurrentValueAsString() const override { return box.getText(); }
    // The result is dropped, as this interface returns nothing; text that matches no item leaves
    // the selection alone.
    void setValueAsString (const juce::String& text) override { box.selectItemByText (text); }

private:
    AccessibleComboBox& box;
};

class ComboAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit ComboAccessibilityHandler (AccessibleComboBox& b)
        : AccessibilityHandler (b, juce::AccessibilityRole::comboBox,
                                juce::AccessibilityActions()
                                    .addAction (juce::AccessibilityActionType::press, [&b] { b.showPopup(); })
                                    .addAction (juce::AccessibilityActionType::showMenu, [&b] { b.showPopup(); }),
                                { std::make_unique<SelectionValue> (b) })
        , box (b)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        // Expandable says that there is a list to open; expanded or collapsed then gives its
        // present state.
        const auto state = AccessibilityHandler::getCurrentState().withExpandable();
        return box.isPopupActive() ? state.withExpanded() : state.withCollapsed();
    }

    juce::String getHelp() const override { return box.getTooltip(); }

private:
    AccessibleComboBox& box;
};
} // namespace

bool AccessibleComboBox::selectItemByText (const juce::String& text)
{
    const auto wanted = text.trim();
    // The first match wins when items differ only in case.
    for (int i = 0; i < getNumItems(); ++i)
        if (getItemText (i).equalsIgnoreCase (wanted))
        {
            // Synchronous, so listeners have heard of a change before this returns. Asking for the
            // item already selected also counts as success.
            setSelectedItemIndex (i, juce::sendNotificationSync);
            return true;
        }
    return false;
}

std::unique_ptr<juce::AccessibilityHandler> AccessibleComboBox::createAccessibilityHandler()
{
    return std::make_unique<ComboAccessibilityHandler> (*this);
}

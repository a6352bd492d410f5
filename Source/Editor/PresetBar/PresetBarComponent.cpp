/*
 * Connects the bar's buttons and lists to a controller and draws what the controller decides. User
 * actions go in through onClick and onChange; changed lists come back through onListsChanged, and
 * showLists copies them into the boxes without notification, so that showing a list never counts
 * as picking from it. A timer follows the state that sends the bar no message: the undo history
 * and bypass changes made without a click. KILL has no action until setProcessor has been called.
 */
#include "Editor/PresetBar/PresetBarComponent.h"

#include "Core/NimbaraAudioProcessor.h"
#include "Editor/LookAndFeel/CustomLookAndFeel.h"
#include "Editor/PresetBar/AlertWindowDialogs.h"
#include "Editor/PresetBar/PresetBarLayout.h"

namespace
{
using LookAndFeel = CustomLookAndFeel;

// Alpha 0x24 is 36 of 255, about 14 percent, so the panel still shows through the tint.
const juce::Colour bypassedOverlay = LookAndFeel::epicGlowColour.withAlpha (static_cast<juce::uint8> (0x24));

void styleButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, LookAndFeel::panelLightColour);
    button.setColour (juce::TextButton::buttonOnColourId, LookAndFeel::panelHotColour);
    button.setColour (juce::TextButton::textColourOffId, LookAndFeel::textDimColour);
    button.setColour (juce::TextButton::textColourOnId, LookAndFeel::textColour);
}

void styleList (juce::ComboBox& box, const juce::String& placeholder)
{
    box.setColour (juce::ComboBox::backgroundColourId, LookAndFeel::panelLightColour);
    box.setColour (juce::ComboBox::outlineColourId, LookAndFeel::outlineColour);
    box.setColour (juce::ComboBox::textColourId, LookAndFeel::textColour);
    box.setTextWhenNothingSelected (placeholder);
}

// Items are compared pairwise by id and text, so the same names in another order also count as a
// change.
bool showsItems (const juce::ComboBox& box, const std::vector<PresetLists::Item>& items)
{
    if (box.getNumItems() != static_cast<int> (items.size()))
        return false;

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto index = static_cast<int> (i);
        if (box.getItemId (index) != items[i].id || box.getItemText (index) != items[i].name)
            return false;
    }

    return true;
}

// Refills a list only when its items changed, so a list never loses an open popup for nothing.
void showItems (juce::ComboBox& box, const std::vector<PresetLists::Item>& items)
{
    if (showsItems (box, items))
        return;

    // Cleared silently, because a change message would reach onChange and be taken for the user's
    // pick.
    box.clear (juce::dontSendNotification);
    for (const auto& item : items)
        box.addItem (item.name, item.id);
}
} // namespace

//==============================================================================
PresetBarComponent::PresetBarComponent() : PresetBarComponent (std::shared_ptr<PresetDialogs>()) {}

// A null pointer, as the default constructor passes, selects the alert windows. These get *this
// while the bar is still being built, which works because their constructor only stores the
// reference. The controller takes *dialogs, so dialogs must stay declared before it.
PresetBarComponent::PresetBarComponent (std::shared_ptr<PresetDialogs> dialogsToUse)
    : dialogs (dialogsToUse != nullptr ? std::move (dialogsToUse) : std::make_shared<AlertWindowDialogs> (*this))
    , controller (*dialogs)
{
    addAndMakeVisible (bankBox);
    styleList (bankBox, "Bank");
    addAndMakeVisible (presetBox);
    styleList (presetBox, "Preset");

    for (auto* button :
         { &previousButton, &nextButton, &saveButton, &initButton, &undoButton, &redoButton, &bypassButton, &killButton })
    {
        styleButton (*button);
        addAndMakeVisible (*button);
    }

    addAndMakeVisible (menuBox);
    styleList (menuBox, "Menu");
    // The ids count up from 1, so "Menu" is 1 and "Delete Bank" is 6. The controller's runMenuItem
    // goes by these ids, so this order and its item constants must change together.
    menuBox.addItemList ({ "Menu", "About", "Import Bank", "Export Bank", "Rename Bank", "Delete Bank" }, 1);
    menuBox.setSelectedId (PresetBarController::menuTitle, juce::dontSendNotification);

    // The button flips its own state before onClick runs, so the handler below already reads the
    // new state.
    bypassButton.setClickingTogglesState (true);

    bypassButton.onClick = [this] { updateBypassLook (bypassButton.getToggleState()); };
    // Banks are passed on by name, presets by id, because a bank can hold several presets of the
    // same name.
    bankBox.onChange = [this] { controller.bankPicked (bankBox.getText()); };
    presetBox.onChange = [this] { controller.presetPicked (presetBox.getSelectedId()); };
    previousButton.onClick = [this] { controller.stepPreset (-1); };
    nextButton.onClick = [this] { controller.stepPreset (1); };
    saveButton.onClick = [this] { controller.save(); };
    initButton.onClick = [this] { controller.initialise(); };
    undoButton.onClick = [this] { controller.undo(); };
    redoButton.onClick = [this] { controller.redo(); };
    menuBox.onChange = [this] { menuItemChosen(); };
    controller.onListsChanged = [this] { showLists(); };

    updateBypassLook (false);
    // Every 100 ms, so UNDO, REDO and the bypass look can lag a change by about a tenth of a
    // second.
    startTimer (100);
}

PresetBarComponent::~PresetBarComponent()
{
    // Messages dispatched while the dialogs are released (see the members) must start nothing:
    // no tick, and no click or list pick still queued, as the controller is gone by then.
    stopTimer();

    for (auto* button :
         { &previousButton, &nextButton, &saveButton, &initButton, &undoButton, &redoButton, &bypassButton, &killButton })
        button->onClick = nullptr;

    for (auto* box : { &bankBox, &presetBox, &menuBox })
        box->onChange = nullptr;

    // The attachment listens to the button: it goes first.
    bypassAttachment.reset();
}

void PresetBarComponent::attachBypass (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterId)
{
    // Dropped before anything else, so that rebinding never ties the button to two parameters at
    // once and a missing parameter leaves it tied to none.
    bypassAttachment.reset();

    if (parameters.getParameter (parameterId) == nullptr)
    {
        bypassButton.setEnabled (false);
        return;
    }

    // The attachment sets the button to the parameter's state, which reaches the look through onClick.
    bypassAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (parameters, parameterId, bypassButton);
}

// Only the address is kept, so the processor must outlive the bar's use of it. The KILL handler is
// set here and not in the constructor because it uses the pointer without a test. The controller's
// call comes last and fills the boxes at once through onListsChanged.
void PresetBarComponent::setProcessor (NimbaraAudioProcessor& processorToUse)
{
    processor = &processorToUse;
    killButton.onClick = [this] { processor->requestReset(); };
    controller.setProcessor (processorToUse);
}

//==============================================================================
void PresetBarComponent::tick()
{
    if (processor != nullptr)
    {
        undoButton.setEnabled (processor->undoManager.canUndo());
        redoButton.setEnabled (processor->undoManager.canRedo());
    }

    // The button can change without its click action, for instance when the attachment is made.
    if (bypassButton.getToggleState() != bypassed)
        updateBypassLook (bypassButton.getToggleState());
}

void PresetBarComponent::updateBypassLook (bool on)
{
    // Remembers the state last shown, which tick compares with the button and paint uses for the
    // overlay.
    bypassed = on;
    // Set without notification: a click message would lead back into this method through onClick.
    // It also means that this call shows a state but does not change the parameter.
    bypassButton.setToggleState (on, juce::dontSendNotification);

    const juce::String text (on ? "BYPASSED" : "BYPASS");
    if (bypassButton.getButtonText() != text)
        bypassButton.setButtonText (text);

    // Cyan text marks the active plug-in; while on, the toggled style draws it in the "on" text colour.
    bypassButton.setColour (juce::TextButton::buttonColourId,
                            on ? LookAndFeel::epicGlowColour : LookAndFeel::panelLightColour);
    bypassButton.setColour (juce::TextButton::textColourOffId,
                            on ? LookAndFeel::epicGlowColour : LookAndFeel::accentCyanColour);
    // The overlay covers the bar itself, so repainting the button alone would not be enough.
    repaint();
}

void PresetBarComponent::showLists()
{
    const auto& lists = controller.getLists();

    // The items go in before the selection, since an id can only be selected once its item exists.
    // The bank is set as text, so a name that is not in the list still shows; a preset id of 0
    // selects nothing and brings up the placeholder "Preset".
    showItems (bankBox, lists.banks);
    bankBox.setText (lists.bankText, juce::dontSendNotification);

    showItems (presetBox, lists.presets);
    presetBox.setSelectedId (lists.presetId, juce::dontSendNotification);
}

void PresetBarComponent::menuItemChosen()
{
    const auto itemId = menuBox.getSelectedId();

    // Covers both the title entry and 0, the id for no selection.
    if (itemId <= PresetBarController::menuTitle)
        return;

    // Dialogs answer later, so this returns at once and the list is reset while a dialog may still
    // be open. The reset matters: a ComboBox reports only changes, so without it choosing "About"
    // twice in a row would open it once.
    controller.runMenuItem (itemId);

    // The list always reads "Menu".
    menuBox.setSelectedId (PresetBarController::menuTitle, juce::dontSendNotification);
}

//==============================================================================
void PresetBarComponent::paint (juce::Graphics& g)
{
    drawPanelBackground (g, getLocalBounds().toFloat(), false);

    // Children are painted after their parent, so the tint lies behind the buttons and lists; the
    // product name is drawn after it and keeps its colour.
    if (bypassed)
    {
        g.setColour (bypassedOverlay);
        g.fillRoundedRectangle (getLocalBounds().reduced (3).toFloat(), 6.0f);
    }

    g.setColour (LookAndFeel::textColour);
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText (JucePlugin_Name, juce::Rectangle<int> (16, 0, 240, getHeight()), juce::Justification::centredLeft, false);
}

void PresetBarComponent::resized()
{
    const auto layout = PresetBarLayout::forBounds (getLocalBounds());
    bankBox.setBounds (layout.bankBox);
    presetBox.setBounds (layout.presetBox);
    previousButton.setBounds (layout.previousButton);
    nextButton.setBounds (layout.nextButton);
    saveButton.setBounds (layout.saveButton);
    initButton.setBounds (layout.initButton);
    undoButton.setBounds (layout.undoButton);
    redoButton.setBounds (layout.redoButton);
    menuBox.setBounds (layout.menuBox);
    bypassButton.setBounds (layout.bypassButton);
    killButton.setBounds (layout.killButton);
}

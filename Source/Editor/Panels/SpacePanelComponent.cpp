/*
 * Builds a reverb mode list and four knobs over a titled card and ties them to the plug-in's
 * parameters. The constructor sets up the children and their attachments; resized only applies the
 * rectangles that layoutFor computes. As layoutFor is static and depends on nothing but the size,
 * positions can be worked out without a component.
 */
#include "Editor/Panels/SpacePanelComponent.h"

#include "Core/ParameterIds.h"
#include "Editor/LookAndFeel/CustomLookAndFeel.h"
#include "Editor/Panels/PanelRows.h"

namespace
{
// Caption from the panel, unit and decimals from the parameter table.
juce::String unitOf (ParamIndex p) { return infoOf (p).display.unit; }
int decimalsOf (ParamIndex p) { return infoOf (p).display.decimals; }
} // namespace

SpacePanelComponent::SpacePanelComponent (juce::AudioProcessorValueTreeState& parametersToUse)
    : parameters (parametersToUse)
    , predelayKnob ("PREDELAY", unitOf (ParamIndex::predelayMs), decimalsOf (ParamIndex::predelayMs))
    , decayKnob ("DECAY", unitOf (ParamIndex::decaySec), decimalsOf (ParamIndex::decaySec))
    , sizeKnob ("SIZE", unitOf (ParamIndex::size), decimalsOf (ParamIndex::size))
    , diffusionKnob ("DIFFUSION", unitOf (ParamIndex::diffusion), decimalsOf (ParamIndex::diffusion))
{
    // Added first so that the card lies behind its siblings; added later, it would cover them.
    addAndMakeVisible (section);
    section.setSubtitle ("TIME & SIZE");

    modeLabel.setText ("REVERB MODE", juce::dontSendNotification);
    modeLabel.setJustificationType (juce::Justification::centred);
    modeLabel.setFont (juce::Font (10.0f, juce::Font::bold));
    modeLabel.setColour (juce::Label::textColourId, CustomLookAndFeel::mutedTextColour);
    modeLabel.setAccessible (false); // the selector carries the name for screen readers
    addAndMakeVisible (modeLabel);

    // Ids start at 1 because a ComboBox keeps 0 for "nothing selected". The items must be in place
    // before the attachment is made, as it maps the parameter's range onto the number of items.
    for (int i = 0; i < (int)reverbModeNames.size(); ++i)
        modeBox.addItem (reverbModeNames[(size_t)i], i + 1);
    // The first mode shows until the attachment sets the real one, and stays if there is no such
    // parameter.
    modeBox.setSelectedId (1, juce::dontSendNotification);
    modeBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff20242d));
    modeBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff3b4654));
    modeBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xffe7ebf2));
    modeBox.setTitle ("Reverb Mode");
    addAndMakeVisible (modeBox);

    if (parameters.getParameter (ParameterIds::mode) != nullptr)
        modeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
            parameters, ParameterIds::mode, modeBox);

    for (auto* knob : { &predelayKnob, &decayKnob, &sizeKnob, &diffusionKnob })
        addAndMakeVisible (*knob);

    predelayKnob.attachToParameter (parameters, ParameterIds::predelayMs);
    decayKnob.attachToParameter (parameters, ParameterIds::decaySec);
    sizeKnob.attachToParameter (parameters, ParameterIds::size);
    diffusionKnob.attachToParameter (parameters, ParameterIds::diffusion);
}

// The rows and gaps add up to 32 + 48 + 12 + 136 + 12 + 136 = 376 px, so with the 24 px of margins
// a panel needs a height of 400 to show everything in full. At 350 the second knob row gets 86 px
// instead of 136.
SpacePanelComponent::Layout SpacePanelComponent::layoutFor (int w, int h) noexcept
{
    Layout layout;
    layout.section = { 0, 0, w, h };

    PanelRows rows (w, h);
    const auto iw = rows.innerWidth();
    rows.take (32); // the section's title

    const auto modeRow = rows.take (48);
    const auto labelHeight = juce::jmin (modeRow.height, 16);
    layout.modeLabel = { 16, modeRow.top, iw, labelHeight };
    // In a full row starting at 44, the label takes 16 px and the 26 px box is centred in the
    // other 32: y is 44 + 16 + 3 = 63.
    layout.modeBox = { 16 + (iw - 110) / 2, modeRow.top + labelHeight + (modeRow.height - labelHeight - 26) / 2, 110, 26 };

    rows.take (12);

    const auto first = rows.take (136);
    layout.predelayKnob = rows.leftColumn (first);
    layout.sizeKnob = rows.rightColumn (first);

    rows.take (12);

    const auto second = rows.take (136);
    layout.decayKnob = rows.leftColumn (second);
    layout.diffusionKnob = rows.rightColumn (second);
    return layout;
}

void SpacePanelComponent::resized()
{
    const auto layout = layoutFor (getWidth(), getHeight());
    section.setBounds (layout.section);
    modeLabel.setBounds (layout.modeLabel);
    modeBox.setBounds (layout.modeBox);
    predelayKnob.setBounds (layout.predelayKnob);
    sizeKnob.setBounds (layout.sizeKnob);
    decayKnob.setBounds (layout.decayKnob);
    diffusionKnob.setBounds (layout.diffusionKnob);
}

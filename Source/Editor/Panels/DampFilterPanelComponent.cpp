/*
 * Holds four knobs in a two by two grid over one titled card. The constructor takes each knob's
 * unit and decimals from the parameter table and then binds it to its parameter; resized() applies
 * the rectangles that layoutFor computes from the size alone, so the layout can be worked out
 * without a panel.
 */
#include "Editor/Panels/DampFilterPanelComponent.h"

#include "Core/ParameterIds.h"
#include "Editor/Panels/PanelRows.h"

namespace
{
// Caption from the panel, unit and decimals from the parameter table.
juce::String unitOf (ParamIndex p) { return infoOf (p).display.unit; }
int decimalsOf (ParamIndex p) { return infoOf (p).display.decimals; }
} // namespace

// Each knob names its parameter twice, by ParamIndex for the display here and by ParameterIds for
// the attachment below. The two must agree, or a knob would show one parameter's unit while moving
// another.
DampFilterPanelComponent::DampFilterPanelComponent (juce::AudioProcessorValueTreeState& parametersToUse)
    : parameters (parametersToUse)
    , lowCutKnob ("LOW CUT", unitOf (ParamIndex::lowCutHz), decimalsOf (ParamIndex::lowCutHz))
    , highCutKnob ("HIGH CUT", unitOf (ParamIndex::highCutHz), decimalsOf (ParamIndex::highCutHz))
    , dampingKnob ("DAMPING", unitOf (ParamIndex::damping), decimalsOf (ParamIndex::damping))
    , widthKnob ("WIDTH", unitOf (ParamIndex::stereoWidth), decimalsOf (ParamIndex::stereoWidth))
{
    // Added before the knobs so that the card is painted behind them.
    addAndMakeVisible (section);
    section.setSubtitle ("DAMP & TONE");

    for (auto* knob : { &lowCutKnob, &highCutKnob, &dampingKnob, &widthKnob })
        addAndMakeVisible (*knob);

    lowCutKnob.attachToParameter (parameters, ParameterIds::lowCutHz);
    highCutKnob.attachToParameter (parameters, ParameterIds::highCutHz);
    dampingKnob.attachToParameter (parameters, ParameterIds::damping);
    widthKnob.attachToParameter (parameters, ParameterIds::stereoWidth);
}

DampFilterPanelComponent::Layout DampFilterPanelComponent::layoutFor (int w, int h) noexcept
{
    Layout layout;
    layout.section = { 0, 0, w, h };

    // Each take() hands out the next strip down, so the order of the calls is the layout: 32 + 160
    // + 16 + 160 uses 368 px.
    PanelRows rows (w, h);
    rows.take (32); // the section's title

    const auto first = rows.take (160);
    layout.lowCutKnob = rows.leftColumn (first);
    layout.highCutKnob = rows.rightColumn (first);

    // The result is dropped on purpose: this strip is the gap between the two rows of knobs.
    rows.take (16);

    const auto second = rows.take (160);
    layout.dampingKnob = rows.leftColumn (second);
    layout.widthKnob = rows.rightColumn (second);
    return layout;
}

void DampFilterPanelComponent::resized()
{
    const auto layout = layoutFor (getWidth(), getHeight());
    section.setBounds (layout.section);
    lowCutKnob.setBounds (layout.lowCutKnob);
    highCutKnob.setBounds (layout.highCutKnob);
    dampingKnob.setBounds (layout.dampingKnob);
    widthKnob.setBounds (layout.widthKnob);
}

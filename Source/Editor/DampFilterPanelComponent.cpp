/*
 * Places four parameter knobs in two rows of two inside a titled section and binds each to its
 * parameter. Captions are set here, while units and decimals come from the parameter table. The
 * static layoutFor works out the rectangles from width and height alone, and resized only hands
 * them to the children.
 */
#include "DampFilterPanelComponent.h"

#include "Core/ParameterIds.h"

namespace
{
// Caption from the panel, unit and decimals from the parameter table.
juce::String unitOf (ParamIndex p) { return infoOf (p).display.unit; }
int decimalsOf (ParamIndex p) { return infoOf (p).display.decimals; }
} // namespace

DampFilterPanelComponent::DampFilterPanelComponent (juce::AudioProcessorValueTreeState& parametersToUse)
    : parameters (parametersToUse)
    , lowCutKnob ("LOW CUT", unitOf (ParamIndex::lowCutHz), decimalsOf (ParamIndex::lowCutHz))
    , highCutKnob ("HIGH CUT", unitOf (ParamIndex::highCutHz), decimalsOf (ParamIndex::highCutHz))
    , dampingKnob ("DAMPING", unitOf (ParamIndex::damping), decimalsOf (ParamIndex::damping))
    , widthKnob ("WIDTH", unitOf (ParamIndex::stereoWidth), decimalsOf (ParamIndex::stereoWidth))
{
    // Added before the knobs, so it lies behind them.
    addAndMakeVisible (section);
    section.setSubtitle ("DAMP & TONE");

    for (auto* knob : { &lowCutKnob, &highCutKnob, &dampingKnob, &widthKnob })
        addAndMakeVisible (*knob);

    // The constructor's ParamIndex sets how a knob's value reads, the identifier here what it
    // controls; both have to name the same parameter.
    lowCutKnob.attachToParameter (parameters, ParameterIds::lowCutHz);
    highCutKnob.attachToParameter (parameters, ParameterIds::highCutHz);
    dampingKnob.attachToParameter (parameters, ParameterIds::damping);
    widthKnob.attachToParameter (parameters, ParameterIds::stereoWidth);
}

DampFilterPanelComponent::Layout DampFilterPanelComponent::layoutFor (int w, int h) noexcept
{
    Layout layout;
    layout.section = { 0, 0, w, h };

    const auto iw = juce::jmax (0, w - 32);
    auto y = 12;
    auto remaining = juce::jmax (0, h - 24);
    // Hands out rows from the top and never more than is left, so a low panel shrinks its last
    // rows instead of overlapping them. At a height of 300 the first row gets 160 pixels at y = 44
    // and the second the remaining 68 at y = 220. Full rows need a height of 392.
    const auto take = [&] (int wanted) {
        const auto got = juce::jmax (0, juce::jmin (remaining, wanted));
        const auto top = y;
        y += got;
        remaining -= got;
        return std::pair { top, got };
    };

    take (32); // the section's title

    // At a width of 432 the inner width is 400 and the columns run from 24 to 208 and from 224 to
    // 408. With an odd inner width the right column gets the extra pixel.
    const auto half = iw / 2;
    const auto leftColumn = [&] (int top, int height) {
        return juce::Rectangle<int> (24, top, juce::jmax (0, half - 16), height);
    };
    const auto rightColumn = [&] (int top, int height) {
        return juce::Rectangle<int> (half + 24, top, juce::jmax (0, iw - half - 16), height);
    };

    const auto [firstTop, firstHeight] = take (160);
    layout.lowCutKnob = leftColumn (firstTop, firstHeight);
    layout.highCutKnob = rightColumn (firstTop, firstHeight);

    // The gap between the rows also comes out of the remaining height.
    take (16);

    const auto [secondTop, secondHeight] = take (160);
    layout.dampingKnob = leftColumn (secondTop, secondHeight);
    layout.widthKnob = rightColumn (secondTop, secondHeight);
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

/*
 * Lays out three cards with six knobs and two level meters, and keeps the meters moving. The knobs
 * are bound to parameters, while the meters pull their levels from the processor's atomics
 * whenever tick() refreshes them. setBackdrop() gives each meter a way to paint what lies beneath
 * it and a version number that tells when that picture has changed. Since the backdrop reads
 * positions when it is painted, it follows whatever resized() last set.
 */
#include "Editor/Panels/EpicPanelComponent.h"

#include "Core/ParameterIds.h"

namespace
{
// Caption from the panel, unit and decimals from the parameter table.
juce::String unitOf (ParamIndex p) { return infoOf (p).display.unit; }
int decimalsOf (ParamIndex p) { return infoOf (p).display.decimals; }
} // namespace

EpicPanelComponent::EpicPanelComponent (juce::AudioProcessorValueTreeState& parametersToUse,
                                        NimbaraAudioProcessor& processorToUse)
    : parameters (parametersToUse)
    , processor (processorToUse)
    , inputKnob ("IN", unitOf (ParamIndex::inputGainDb), decimalsOf (ParamIndex::inputGainDb))
    , epicKnob ("EPIC ENGINE", unitOf (ParamIndex::epicEngine), decimalsOf (ParamIndex::epicEngine))
    , modRateKnob ("MOD RATE", unitOf (ParamIndex::modRateHz), decimalsOf (ParamIndex::modRateHz))
    , modDepthKnob ("MOD DEPTH", unitOf (ParamIndex::modDepth), decimalsOf (ParamIndex::modDepth))
    , mixKnob ("MIX", unitOf (ParamIndex::wetDry), decimalsOf (ParamIndex::wetDry))
    , outputKnob ("OUT", unitOf (ParamIndex::outputGainDb), decimalsOf (ParamIndex::outputGainDb))
    ,
    // Only the published atomics cross from the audio thread.
    inputMeter ("IN", [this] { return processor.inputLevel.load (std::memory_order_relaxed); })
    , outputMeter ("OUT", [this] { return processor.outputLevel.load (std::memory_order_relaxed); })
{
    // Sections go in first so that their cards lie behind the knobs and meters.
    for (auto* section : { &inputSection, &epicSection, &outputSection })
        addAndMakeVisible (*section);
    for (auto* knob : { &inputKnob, &epicKnob, &modRateKnob, &modDepthKnob, &mixKnob, &outputKnob })
        addAndMakeVisible (*knob);
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);

    // "IN" and "OUT" say little when read aloud.
    inputKnob.setAccessibleTitle ("Input Gain");
    outputKnob.setAccessibleTitle ("Output Gain");
    inputMeter.setTitle ("Input Level");
    outputMeter.setTitle ("Output Level");

    inputKnob.attachToParameter (parameters, ParameterIds::inputGainDb);
    epicKnob.attachToParameter (parameters, ParameterIds::epicEngine);
    modRateKnob.attachToParameter (parameters, ParameterIds::modRateHz);
    modDepthKnob.attachToParameter (parameters, ParameterIds::modDepth);
    modRateKnob.enableLinearVisualMapping();
    modDepthKnob.enableLinearVisualMapping();
    mixKnob.attachToParameter (parameters, ParameterIds::wetDry);
    outputKnob.attachToParameter (parameters, ParameterIds::outputGainDb);
}

// Members are destroyed in reverse order, so the clock goes first and cannot tick into meters that
// are already gone.
EpicPanelComponent::~EpicPanelComponent() = default;

EpicPanelComponent::Layout EpicPanelComponent::layoutFor (int h) noexcept
{
    // Each knob, and the pair of meters, centred in the strip below the 30 px of section titles.
    const auto knob = [h] (int x, int side) { return juce::Rectangle<int> (x, (h - (side + 30)) / 2 + 30, side, side); };
    // The 74 px are the 30 px of titles plus 44 px for two 14 px bars 16 px apart. At h = 150 this
    // is 38, so the bars start at 68 and 98 and end at 112. A 100 px knob then gets (150 - 130) /
    // 2 + 30 = 40 and ends at 140; both groups are centred on y = 90.
    const auto metersTop = (h - 74) / 2;

    Layout layout;
    // The cards end at 130, 582 and 1088, which leaves a 12 px gap between neighbours.
    layout.inputSection = { 0, 0, 130, h };
    layout.epicSection = { 142, 0, 440, h };
    layout.outputSection = { 594, 0, 494, h };
    layout.inputKnob = knob (15, 100);
    layout.epicKnob = knob (181, 116);
    layout.modRateKnob = knob (336, 84);
    layout.modDepthKnob = knob (459, 84);
    layout.mixKnob = knob (614, 100);
    layout.outputKnob = knob (738, 100);
    layout.inputMeter = { 862, metersTop + 30, 210, 14 };
    layout.outputMeter = { 862, metersTop + 60, 210, 14 };
    return layout;
}

void EpicPanelComponent::setBackdrop (std::function<void (juce::Graphics&)> paintBehind,
                                      std::function<juce::uint32()> version)
{
    for (auto* meter : { &inputMeter, &outputMeter })
    {
        LevelMeterComponent::Backdrop backdrop;
        // The std::function is captured by value because the meter calls it long after setBackdrop
        // has returned. The captured pointers stay valid since the meters are members of this
        // panel.
        backdrop.paint = [this, meter, paintBehind] (juce::Graphics& g) {
            // From the meter's coordinates to the panel's, then to each card's under it.
            g.addTransform (juce::AffineTransform::translation (-meter->getPosition().toFloat()));
            {
                // Restores the clip, colour and transform that paintBehind may change, so the
                // cards below still start from the panel's coordinates.
                const juce::Graphics::ScopedSaveState saved (g);
                paintBehind (g);
            }
            for (const auto* section : { &inputSection, &epicSection, &outputSection })
                if (section->getBounds().intersects (meter->getBounds()))
                {
                    // Saved for each card, because addTransform accumulates and the next card
                    // would otherwise be shifted by this one's position as well.
                    const juce::Graphics::ScopedSaveState saved (g);
                    g.addTransform (juce::AffineTransform::translation (section->getPosition().toFloat()));
                    section->paintCard (g);
                }
        };
        backdrop.version = [this, version] {
            auto combined = version();
            // Folds the card versions into the caller's one by one. Multiplying by an odd number
            // loses no bits modulo 2^32, so a change in just one version changes the result, and
            // the multiply makes the order count, so two equal changes do not simply cancel out as
            // they would with a plain xor.
            for (const auto* section : { &inputSection, &epicSection, &outputSection })
                combined = (combined ^ section->getCardVersion()) * 0x9e3779b1u;
            return combined;
        };
        meter->setBackdrop (std::move (backdrop));
    }
}

void EpicPanelComponent::paint (juce::Graphics&) {} // the sections draw the background

void EpicPanelComponent::resized()
{
    // Only the height is passed on: the horizontal positions are fixed, so a narrower panel would
    // cut off the right end.
    const auto layout = layoutFor (getHeight());
    inputSection.setBounds (layout.inputSection);
    epicSection.setBounds (layout.epicSection);
    outputSection.setBounds (layout.outputSection);
    inputKnob.setBounds (layout.inputKnob);
    epicKnob.setBounds (layout.epicKnob);
    modRateKnob.setBounds (layout.modRateKnob);
    modDepthKnob.setBounds (layout.modDepthKnob);
    mixKnob.setBounds (layout.mixKnob);
    outputKnob.setBounds (layout.outputKnob);
    inputMeter.setBounds (layout.inputMeter);
    outputMeter.setBounds (layout.outputMeter);
}

void EpicPanelComponent::tick()
{
    // Minimised or hidden by the host: nothing to draw.
    if (! isShowing())
        return;
    // After a hidden spell the first refresh reads the current level, since the atomics hold only
    // the latest value and no backlog builds up.
    inputMeter.refresh();
    outputMeter.refresh();
}

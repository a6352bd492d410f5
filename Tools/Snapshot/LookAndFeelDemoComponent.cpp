/*
 * Lays out and paints a small card whose knob follows the decaySec parameter through a slider
 * attachment.
 */
#include "LookAndFeelDemoComponent.h"

LookAndFeelDemoComponent::LookAndFeelDemoComponent (NimbaraAudioProcessor& processor)
{
    knob.getProperties().set ("drawValueInKnob", true);
    addAndMakeVisible (knob);

    caption.setJustificationType (juce::Justification::centred);
    caption.setFont (juce::Font (11.0f));
    caption.setColour (juce::Label::textColourId, CustomLookAndFeel::textDimColour);
    addAndMakeVisible (caption);

    // attachment is declared after knob, so it is destroyed first and never outlives the slider it
    // is connected to.
    attachment =
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, "decaySec", knob);
    // Children without a look and feel of their own use their parent's, so this one call covers
    // the knob and the caption.
    setLookAndFeel (&lookAndFeel);
}

LookAndFeelDemoComponent::~LookAndFeelDemoComponent()
{
    // No child may outlive its look and feel still pointing at it.
    setLookAndFeel (nullptr);
}

void LookAndFeelDemoComponent::paint (juce::Graphics& g) { drawPanelBackground (g, getLocalBounds().toFloat(), false); }

void LookAndFeelDemoComponent::resized()
{
    // At 200 x 190 the margin leaves 176 x 166; the caption takes the bottom 20 and the knob the
    // 176 x 146 above it.
    auto area = getLocalBounds().reduced (12);
    caption.setBounds (area.removeFromBottom (20));
    knob.setBounds (area);
}

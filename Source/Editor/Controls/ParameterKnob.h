#pragma once

#include "Editor/Controls/KnobSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// One continuous parameter as a dial with its value and caption beneath, bound to the parameter
// by identifier. The dial's look is the look and feel's; the knob adds the labels, a faint wash
// while the mouse is on it, and the binding.
class ParameterKnob : public juce::Component, private juce::Slider::Listener
{
public:
    // `name` is the caption ("DECAY"); `suffix` the unit after the value, may be empty.
    ParameterKnob (juce::String name, juce::String suffix, int decimals);
    ~ParameterKnob() override;

    // Binds the dial to the parameter; an identifier the tree does not hold disables the dial and
    // leaves it unbound.
    void attachToParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);
    bool isBound() const noexcept { return attachment != nullptr; }

    // After binding: drag and draw in straight proportion to the value, whatever the skew.
    void enableLinearVisualMapping();

    void updateValueText();
    void updateLabelColours();

    // What screen readers call the knob; the caption spelled out unless the owner gives a fuller
    // name (for a caption like "IN").
    void setAccessibleTitle (const juce::String& title);

    // The value as the knob shows it: fixed to `decimals` places, or with 0 the shortest general
    // form (37.5, 14000); one space and the suffix if there is one.
    static juce::String formatValue (double value, int decimals, const juce::String& suffix);

    // "LOW CUT" → "Low Cut".
    static juce::String spelledOut (const juce::String& caption);

    struct Layout
    {
        juce::Rectangle<int> slider, valueLabel, nameLabel;
    };
    static Layout layoutFor (int width, int height) noexcept;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

protected:
    // Whether the mouse is over the knob (or any child) or pressed on the dial: the wash shows
    // then, while the knob is enabled. Virtual so that tests can stand in for a mouse.
    virtual bool isMouseEngaged() const;

private:
    void sliderValueChanged (juce::Slider*) override;
    // The dial is what screen readers stop at; the knob around it only groups it with its labels.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    const juce::String name, suffix;
    const int decimals;

public:
    // The children, open to the owner (and tests) for reading.
    KnobSlider slider;
    juce::Label valueLabel, nameLabel;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterKnob)
};

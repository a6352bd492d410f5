#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The dial of a parameter knob. It behaves as the framework's slider in every way except what
// screen readers hear: the value as the knob shows it ("2.50 s"), where the framework would speak
// the parameter's bare number.
class KnobSlider : public juce::Slider
{
public:
    KnobSlider();

    // The text screen readers get for a value; without it they get the slider's own text.
    std::function<juce::String (double)> valueText;

    // Public so that tests can reach the handler without a window on screen.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSlider)
};

#include "Editor/Controls/KnobSlider.h"

namespace
{
// Reads and sets the slider's value, speaking it in the knob's own text. Text typed by assistive
// software goes through the slider's text parser, the parameter's own once the knob is bound.
class KnobValue : public juce::AccessibilityValueInterface
{
public:
    explicit KnobValue (KnobSlider& s) : slider (s) {}

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return slider.getValue(); }

    void setValue (double newValue) override
    {
        // As a drag, so the parameter records one gesture.
        const juce::Slider::ScopedDragNotification drag (slider);
        slider.setValue (newValue, juce::sendNotificationSync);
    }

    juce::String getCurrentValueAsString() const override
    {
        const auto value = slider.getValue();
        return slider.valueText != nullptr ? slider.valueText (value) : slider.getTextFromValue (value);
    }

    void setValueAsString (const juce::String& text) override { setValue (slider.getValueFromText (text)); }

    AccessibleValueRange getRange() const override
    {
        const auto interval = slider.getInterval();
        const auto step = interval > 0.0 ? interval : (slider.getMaximum() - slider.getMinimum()) * 0.01;
        return { { slider.getMinimum(), slider.getMaximum() }, step };
    }

private:
    KnobSlider& slider;
};

class KnobAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit KnobAccessibilityHandler (KnobSlider& s)
        : AccessibilityHandler (s, juce::AccessibilityRole::slider, {}, { std::make_unique<KnobValue> (s) })
        , slider (s)
    {
    }

    juce::String getHelp() const override { return slider.getTooltip(); }

private:
    KnobSlider& slider;
};
} // namespace

KnobSlider::KnobSlider() : juce::Slider (RotaryHorizontalVerticalDrag, NoTextBox) {}

std::unique_ptr<juce::AccessibilityHandler> KnobSlider::createAccessibilityHandler()
{
    return std::make_unique<KnobAccessibilityHandler> (*this);
}

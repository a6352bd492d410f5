/*
 * Builds a parameter knob from a dial and two labels and keeps them in step. The constructor sets
 * up the children, and attachToParameter then ties the dial to a parameter in the value tree.
 * Value changes that the dial reports arrive in sliderValueChanged, which rewrites the value
 * label. Mouse events only ask for a repaint, and paint itself finds out whether the wash is due.
 * Linear mapping replaces the dial's range, so it has to come after the binding that sets that
 * range.
 */
#include "Editor/Controls/ParameterKnob.h"

#include "Editor/LookAndFeel/CustomLookAndFeel.h"

ParameterKnob::ParameterKnob (juce::String nameToUse, juce::String suffixToUse, int decimalsToUse)
    : name (std::move (nameToUse))
    , suffix (std::move (suffixToUse))
    , decimals (decimalsToUse)
{
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setPopupDisplayEnabled (false, false, nullptr);
    slider.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    slider.addListener (this);
    // Every mouse event on the dial reaches the knob too, so the wash follows the mouse there.
    slider.addMouseListener (this, false);
    // Kept apart from the slider's own text function, which the attachment sets for itself, so
    // binding leaves this one in place. Capturing this is sound because the dial is a member of
    // the knob.
    slider.valueText = [this] (double value) { return formatValue (value, decimals, suffix); };
    addAndMakeVisible (slider);

    valueLabel.setJustificationType (juce::Justification::centred);
    // Clicks on the labels pass through to the knob beneath.
    valueLabel.setInterceptsMouseClicks (false, false);
    valueLabel.setColour (juce::Label::textColourId, CustomLookAndFeel::textColour);
    valueLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    addAndMakeVisible (valueLabel);

    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setInterceptsMouseClicks (false, false);
    nameLabel.setColour (juce::Label::textColourId, CustomLookAndFeel::textDimColour);
    nameLabel.setFont (juce::Font (11.0f));
    addAndMakeVisible (nameLabel);

    // The dial carries both caption and value for screen readers; the labels would repeat them.
    valueLabel.setAccessible (false);
    nameLabel.setAccessible (false);
    setAccessibleTitle (spelledOut (name));

    updateLabelColours();
    updateValueText();
}

ParameterKnob::~ParameterKnob()
{
    slider.removeMouseListener (this);
    slider.removeListener (this);
    attachment.reset(); // before the slider it points at
}

void ParameterKnob::attachToParameter (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
{
    auto* const parameter = state.getParameter (parameterId);
    if (parameter == nullptr)
    {
        slider.setEnabled (false);
        updateLabelColours();
        return;
    }

    // The parameter gives its default as a proportion from 0 to 1, while the dial works in real
    // units: on a linear 0 to 10 range, 0.25 becomes 2.5.
    const auto defaultValue = parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue()));
    slider.setDoubleClickReturnValue (true, (double)defaultValue);
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);
    // The attachment has given the dial the parameter's range and value. If that value equals the
    // one the dial already had, no change is reported, so the label is refreshed here.
    updateValueText();
}

// Takes the skew out of the dial's range but keeps its ends and interval: on a range of 20 to
// 20000 the middle of the travel becomes 10010. The start and end properties are copies and do not
// follow a later change of range. If this ran before the binding, the attachment would put the
// parameter's own range back.
void ParameterKnob::enableLinearVisualMapping()
{
    auto& props = slider.getProperties();
    props.set ("linearVisualMapping", true);
    props.set ("linearVisualStart", slider.getMinimum());
    props.set ("linearVisualEnd", slider.getMaximum());

    // The attachment trades values in real units, so a plain range leaves the binding exact.
    slider.setNormalisableRange ({ slider.getMinimum(), slider.getMaximum(), slider.getInterval() });
}

// A negative number of places counts as 0. With 2 places and the unit "s", 2.5 becomes "2.50 s";
// without a unit there is no trailing space.
juce::String ParameterKnob::formatValue (double value, int decimalPlaces, const juce::String& unit)
{
    auto text = juce::String (value, juce::jmax (0, decimalPlaces));
    if (unit.isNotEmpty())
        text << ' ' << unit;
    return text;
}

juce::String ParameterKnob::spelledOut (const juce::String& caption)
{
    juce::StringArray words;
    words.addTokens (caption, " ", {});
    // Each word keeps a capital only at its start, so an abbreviation such as "EQ" becomes "Eq";
    // setAccessibleTitle can replace the result.
    for (auto& word : words)
        word = word.substring (0, 1).toUpperCase() + word.substring (1).toLowerCase();
    return words.joinIntoString (" ");
}

void ParameterKnob::setAccessibleTitle (const juce::String& title) { slider.setTitle (title); }

std::unique_ptr<juce::AccessibilityHandler> ParameterKnob::createAccessibilityHandler()
{
    // An ignored handler hides only the knob itself. Calling setAccessible (false) on the knob
    // would hide its children too, and with them the dial.
    return createIgnoredAccessibilityHandler (*this);
}

void ParameterKnob::updateValueText()
{
    valueLabel.setText (formatValue (slider.getValue(), decimals, suffix), juce::dontSendNotification);
}

void ParameterKnob::updateLabelColours()
{
    // Also false when a parent component is disabled, so the labels dim along with a whole panel.
    const auto enabled = isEnabled();
    valueLabel.setColour (juce::Label::textColourId,
                          enabled ? CustomLookAndFeel::textColour : CustomLookAndFeel::mutedTextColour);
    nameLabel.setColour (juce::Label::textColourId,
                         enabled ? CustomLookAndFeel::textDimColour : CustomLookAndFeel::disabledColour);
}

void ParameterKnob::sliderValueChanged (juce::Slider* changed)
{
    if (changed == &slider)
        updateValueText();
}

void ParameterKnob::enablementChanged()
{
    const auto enabled = isEnabled();
    slider.setEnabled (enabled);
    valueLabel.setEnabled (enabled);
    nameLabel.setEnabled (enabled);
    updateLabelColours();
    repaint();
}

// These handlers store no state; paint asks isMouseEngaged afresh each time. They run for the
// knob's own events and, through the listener added in the constructor, for the dial's.
void ParameterKnob::mouseEnter (const juce::MouseEvent&) { repaint(); }
void ParameterKnob::mouseExit (const juce::MouseEvent&) { repaint(); }
void ParameterKnob::mouseDown (const juce::MouseEvent&) { repaint(); }
void ParameterKnob::mouseDrag (const juce::MouseEvent&) { repaint(); }
void ParameterKnob::mouseUp (const juce::MouseEvent&) { repaint(); }

// The button test keeps the wash on while a drag that began on the dial has moved outside the
// knob.
bool ParameterKnob::isMouseEngaged() const { return isMouseOver (true) || slider.isMouseButtonDown(); }

void ParameterKnob::paint (juce::Graphics& g)
{
    if (! isMouseEngaged() || ! isEnabled())
        return;

    g.setColour (CustomLookAndFeel::accentCyanColour.withAlpha ((juce::uint8)0x14));
    // Inset by one pixel on each side; the limits keep the size from going negative on a tiny
    // knob.
    g.fillRoundedRectangle (juce::Rectangle<float> (1.0f, 1.0f, juce::jmax (0.0f, (float)getWidth() - 2.0f),
                                                    juce::jmax (0.0f, (float)getHeight() - 2.0f)),
                            8.0f);
}

ParameterKnob::Layout ParameterKnob::layoutFor (int width, int height) noexcept
{
    auto area = juce::Rectangle<int> (0, 0, juce::jmax (0, width), juce::jmax (0, height));
    Layout layout;
    // Taken from the bottom up, so the caption ends up lowest. At 80 × 100 the caption starts at y
    // = 84, the value at 68, and the dial is 76 × 68. When height is short the dial goes first: at
    // 20 pixels the caption keeps 16, the value gets 4 and the dial none.
    layout.nameLabel = area.removeFromBottom (16);
    layout.valueLabel = area.removeFromBottom (16);
    layout.slider = { 2, 0, juce::jmax (0, width - 4), juce::jmax (0, height - 32) };
    return layout;
}

void ParameterKnob::resized()
{
    const auto layout = layoutFor (getWidth(), getHeight());
    slider.setBounds (layout.slider);
    valueLabel.setBounds (layout.valueLabel);
    nameLabel.setBounds (layout.nameLabel);
}

#include "Editor/Controls/ParameterKnob.h"
#include "Editor/LookAndFeel/KnobGeometry.h"
#include "Editor/Panels/DampFilterPanelComponent.h"
#include "Editor/Panels/EpicPanelComponent.h"
#include "Editor/Panels/SpacePanelComponent.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace EditorTest;

namespace
{
// The three panels over one processor, as the editor holds them.
struct Panels
{
    Panels()
    {
        space.setSize (250, 430);
        damp.setSize (250, 430);
        epic.setSize (1088, 150);
    }

    ParameterKnob& knob (const juce::String& caption)
    {
        for (auto* panel : std::initializer_list<juce::Component*> { &space, &damp, &epic })
            if (auto* found = findKnob (*panel, caption))
                return *found;
        throw std::runtime_error (("no knob " + caption).toStdString());
    }

    NimbaraAudioProcessor processor;
    SpacePanelComponent space { processor.parameters };
    DampFilterPanelComponent damp { processor.parameters };
    EpicPanelComponent epic { processor.parameters, processor };
};

juce::MouseEvent clickOn (juce::Component& component, juce::ModifierKeys mods, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> where (10.0f, 10.0f);
    return { juce::Desktop::getInstance().getMainMouseSource(),
             where,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             where,
             now,
             clicks,
             false };
}

// A pixel of `knob` under its pointer drawn at `angle`, nearest the pointer's middle. Wholly
// covered: its centre within 0.29 px of the pointer's axis and 1.71 px inside its rounded ends;
// otherwise mostly covered (within 0.5 px), enough to tell on the smallest knobs.
juce::Point<int> pointerPixel (const ParameterKnob& knob, float angle, bool wholly = true)
{
    const auto side = wholly ? 0.29f : 0.5f, inset = wholly ? 1.71f : 0.5f;
    const auto dial = knob.slider.getBounds();
    const auto geometry = KnobGeometry::forArea (0, 0, dial.getWidth(), dial.getHeight());
    const auto centre = geometry.centre + dial.getPosition().toFloat();
    const auto toPointer = juce::AffineTransform::translation (-centre.x, -centre.y).rotated (-angle);
    const auto middle = (geometry.pointer.top + geometry.pointer.end()) * 0.5f;

    juce::Point<int> best { -1, -1 };
    auto bestDistance = 1.0e9f;
    for (int y = 0; y < knob.getHeight(); ++y)
        for (int x = 0; x < knob.getWidth(); ++x)
        {
            const auto p = juce::Point<float> ((float)x + 0.5f, (float)y + 0.5f).transformedBy (toPointer);
            if (std::abs (p.x) <= side && p.y >= geometry.pointer.top + inset && p.y <= geometry.pointer.end() - inset
                && std::abs (p.y - middle) < bestDistance)
            {
                best = { x, y };
                bestDistance = std::abs (p.y - middle);
            }
        }
    return best;
}

constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;
} // namespace

TEST (ParameterKnob, ShowsValuesInTheUnitsAndDecimalsOfItsPanel)
{
    Panels panels;
    const struct
    {
        const char *caption, *id;
        float value;
        const char* text;
    } rows[] = {
        { "SIZE", "size", 37.5f, "37.5 %" },          // no decimals asked, yet the fraction shows
        { "MOD RATE", "modRateHz", 0.5f, "0.50 Hz" }, // two decimals, trailing zero kept
        { "IN", "inputGainDb", -6.5f, "-6.5 dB" },
        { "OUT", "outputGainDb", 3.0f, "3.0 dB" },
        { "HIGH CUT", "highCutHz", 14000.0f, "14000 Hz" }, // general notation, not 1.4e+04
        { "LOW CUT", "lowCutHz", 120.0f, "120 Hz" },
        { "PREDELAY", "predelayMs", 25.0f, "25.0 ms" },
        { "DECAY", "decaySec", 2.5f, "2.50 s" },
        { "WIDTH", "stereoWidth", 150.0f, "150 %" },
        { "EPIC ENGINE", "epicEngine", 100.0f, "100 %" },
        { "MIX", "wetDry", 0.0f, "0 %" },
    };
    for (const auto& row : rows)
    {
        // A host change reaches the label through the binding.
        setReal (panels.processor, row.id, row.value);
        EXPECT_EQ (panels.knob (row.caption).valueLabel.getText(), juce::String (row.text)) << row.caption;
    }

    // Below the gain range of the parameters, on a dial of its own: one decimal, minus sign kept.
    ParameterKnob gain ("GAIN", "dB", 1);
    gain.slider.setRange (-24.0, 24.0, 0.1);
    gain.slider.setValue (-12.5, juce::sendNotificationSync);
    EXPECT_EQ (gain.valueLabel.getText(), "-12.5 dB");

    // An empty unit leaves the bare number, with no trailing space.
    ParameterKnob bare ("DIFFUSION", {}, 0);
    bare.attachToParameter (panels.processor.parameters, "diffusion");
    setReal (panels.processor, "diffusion", 50.0f);
    EXPECT_EQ (bare.valueLabel.getText(), "50");
    EXPECT_EQ (ParameterKnob::formatValue (37.25, 1, {}), "37.2");
}

TEST (ParameterKnob, UnknownIdentifierLeavesTheDialDisabledAndUnbound)
{
    NimbaraAudioProcessor processor;
    ParameterKnob knob ("DECAY", "s", 2);
    knob.attachToParameter (processor.parameters, "decay"); // not "decaySec"

    EXPECT_FALSE (knob.isBound());
    EXPECT_FALSE (knob.slider.isEnabled());
    EXPECT_TRUE (knob.isEnabled()); // only the dial: the labels keep their colours
    EXPECT_EQ (knob.nameLabel.findColour (juce::Label::textColourId), CustomLookAndFeel::textDimColour);
    EXPECT_EQ (knob.valueLabel.getText(), "0.00 s");

    // Turning the dead dial changes no parameter.
    knob.slider.setValue (5.0);
    EXPECT_FLOAT_EQ (getReal (processor, "decaySec"), 1.8f);
}

TEST (ParameterKnob, DoubleClickAndAltClickResetToTheDefault)
{
    Panels panels;
    // Skewed ranges, where taking the normalised default for a real value would land elsewhere.
    const struct
    {
        const char *caption, *id;
        float moved, defaultValue;
    } rows[] = { { "DECAY", "decaySec", 12.0f, 1.8f }, { "HIGH CUT", "highCutHz", 3000.0f, 14000.0f } };

    for (const auto& row : rows)
    {
        auto& slider = panels.knob (row.caption).slider;
        setReal (panels.processor, row.id, row.moved);
        slider.mouseDoubleClick (clickOn (slider, {}, 2));
        EXPECT_NEAR (getReal (panels.processor, row.id), row.defaultValue, 1.0e-3f) << row.caption;

        setReal (panels.processor, row.id, row.moved);
        slider.mouseDown (clickOn (slider, juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier, 1));
        EXPECT_NEAR (getReal (panels.processor, row.id), row.defaultValue, 1.0e-3f) << row.caption << " alt-click";
    }
}

TEST (ParameterKnob, ModulationKnobsTurnAndDrawLinearlyWhileStayingExactlyBound)
{
    Panels panels;
    const ScopedLook look (panels.epic);
    auto& rate = panels.knob ("MOD RATE");
    auto& depth = panels.knob ("MOD DEPTH");

    // Dragging: equal steps of travel, equal steps of value (the parameter itself is skewed).
    EXPECT_NEAR (rate.slider.valueToProportionOfLength (2.55), 0.5, 1.0e-9);
    EXPECT_NEAR (depth.slider.valueToProportionOfLength (25.0), 0.25, 1.0e-9);
    EXPECT_NE (panels.knob ("DECAY").slider.valueToProportionOfLength (15.25), 0.5); // others keep the skew
    EXPECT_EQ ((double)rate.slider.getProperties()["linearVisualStart"], 0.1f);
    EXPECT_EQ ((double)rate.slider.getProperties()["linearVisualEnd"], 5.0f);

    // The binding still trades real values both ways.
    rate.slider.setValue (1.23, juce::sendNotificationSync);
    EXPECT_NEAR (getReal (panels.processor, "modRateHz"), 1.23f, 1.0e-5f);
    setReal (panels.processor, "modRateHz", 4.56f);
    EXPECT_NEAR (rate.slider.getValue(), 4.56, 1.0e-5);
    EXPECT_EQ (rate.valueLabel.getText(), "4.56 Hz");

    // Drawing: the middle of the range puts the pointer straight up (the skewed position would be
    // 60° further round).
    const auto up = pointerPixel (rate, 2.0f * juce::MathConstants<float>::pi, false);
    ASSERT_GE (up.x, 0);
    setReal (panels.processor, "modRateHz", 2.55f);
    const auto atMiddle = draw (rate).getPixelAt (up.x, up.y);
    setReal (panels.processor, "modRateHz", 0.1f);
    const auto atMinimum = draw (rate).getPixelAt (up.x, up.y);
    EXPECT_GT (atMiddle.getGreen(), atMinimum.getGreen() + 60);
}

TEST (ParameterKnob, EveryPanelKnobDrawsItsPointerAtTheEndsOfTheSweep)
{
    // One knob of each size the panels use, at its parameter's minimum and maximum; the pointer
    // lifts green far above the dark body where it lies.
    Panels panels;
    const ScopedLook spaceLook (panels.space), dampLook (panels.damp), epicLook (panels.epic);
    const struct
    {
        const char *caption, *id;
        float minimum, maximum;
    } rows[] = {
        { "SIZE", "size", 10.0f, 150.0f },
        { "DAMPING", "damping", 0.0f, 100.0f },
        { "EPIC ENGINE", "epicEngine", 0.0f, 100.0f },
        { "MIX", "wetDry", 0.0f, 100.0f },
        { "MOD DEPTH", "modDepth", 0.0f, 100.0f }, // the 84-px knob, whose pointer was moved out
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.caption);
        auto& knob = panels.knob (row.caption);
        setReal (panels.processor, row.id, row.minimum);
        const auto atMinimum = draw (knob);
        setReal (panels.processor, row.id, row.maximum);
        const auto atMaximum = draw (knob);

        const auto start = pointerPixel (knob, startAngle, false), end = pointerPixel (knob, endAngle, false);
        ASSERT_GE (start.x, 0);
        ASSERT_GE (end.x, 0);
        EXPECT_GT (atMinimum.getPixelAt (start.x, start.y).getGreen(),
                   atMaximum.getPixelAt (start.x, start.y).getGreen() + 60);
        EXPECT_GT (atMaximum.getPixelAt (end.x, end.y).getGreen(), atMinimum.getPixelAt (end.x, end.y).getGreen() + 60);
    }
}

TEST (ParameterKnob, DisabledKnobDrawsItsPointerInTheDisabledColour)
{
    NimbaraAudioProcessor processor;
    ParameterKnob knob ("DECAY", "s", 2);
    knob.attachToParameter (processor.parameters, "noSuchParameter");
    knob.setSize (93, 136);
    const ScopedLook look (knob);

    knob.slider.setValue (knob.slider.getMinimum());
    const auto atMinimum = draw (knob);
    knob.slider.setValue (knob.slider.getMaximum());
    const auto atMaximum = draw (knob); // shows the bare body where the other has its pointer

    const auto p = pointerPixel (knob, startAngle);
    ASSERT_GE (p.x, 0);
    const auto expected =
        atMaximum.getPixelAt (p.x, p.y).overlaidWith (CustomLookAndFeel::disabledColour.withMultipliedAlpha (0.4f));
    EXPECT_LE (channelDistance (atMinimum.getPixelAt (p.x, p.y), expected), 2);
}

namespace
{
// A knob that believes the mouse is on it, to show the wash without a real mouse.
struct TouchedKnob : ParameterKnob
{
    TouchedKnob() : ParameterKnob ("DECAY", "s", 2) {}
    bool isMouseEngaged() const override { return true; }
};
} // namespace

TEST (ParameterKnob, DisablingAPanelGreysItsLabelsAndPutsOutTheWash)
{
    // Labels, on a real panel.
    Panels panels;
    const auto knobs = findAll<ParameterKnob> (panels.space);
    ASSERT_EQ (knobs.size(), 4u);
    panels.space.setEnabled (false);
    for (const auto* knob : knobs)
    {
        EXPECT_EQ (knob->nameLabel.findColour (juce::Label::textColourId), juce::Colour (0xff3f4652));
        EXPECT_EQ (knob->valueLabel.findColour (juce::Label::textColourId), juce::Colour (0xff687282));
        EXPECT_FALSE (knob->slider.isEnabled());
    }
    panels.space.setEnabled (true);
    for (const auto* knob : knobs)
    {
        EXPECT_EQ (knob->nameLabel.findColour (juce::Label::textColourId), CustomLookAndFeel::textDimColour);
        EXPECT_EQ (knob->valueLabel.findColour (juce::Label::textColourId), CustomLookAndFeel::textColour);
        EXPECT_TRUE (knob->slider.isEnabled());
    }

    // The wash, on a knob in a panel, probed clear of the dial and the labels.
    juce::Component panel;
    TouchedKnob knob;
    panel.addAndMakeVisible (knob);
    panel.setSize (93, 136);
    knob.setBounds (panel.getLocalBounds());
    const ScopedLook look (panel);
    const auto washed = CustomLookAndFeel::backgroundColour.overlaidWith (juce::Colour (0x1438d8ff));

    EXPECT_LE (channelDistance (draw (panel).getPixelAt (4, 60), washed), 1);
    panel.setEnabled (false);
    EXPECT_EQ (draw (panel).getPixelAt (4, 60), CustomLookAndFeel::backgroundColour);
}

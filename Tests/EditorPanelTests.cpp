#include "Editor/Controls/AccessibleComboBox.h"
#include "Editor/Controls/LevelMeterComponent.h"
#include "Editor/Panels/EpicPanelComponent.h"
#include "Editor/Panels/SectionPanelComponent.h"
#include "Editor/Panels/SpacePanelComponent.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace EditorTest;

namespace
{
const auto trough = juce::Colour (0xff090b10);
const auto cyan = trough.overlaidWith (juce::Colour (0xd138d8ff));
const auto red = trough.overlaidWith (juce::Colour (0xe0ff5c7a));

// The pixel in the middle row of a 210 × 14 meter, `proportion` of the way along its bar.
juce::Colour barPixel (const juce::Image& meter, float proportion)
{
    return meter.getPixelAt (32 + (int)(178.0f * proportion), 7);
}
} // namespace

TEST (LevelMeter, FillsCyanUpToZeroDecibelsAndRedAbove)
{
    const struct
    {
        float level;
        std::vector<std::pair<float, juce::Colour>> probes; // (place along the bar, colour there)
    } rows[] = {
        { 1.0f, { { 0.02f, cyan }, { 0.5f, cyan }, { 0.82f, cyan }, { 0.88f, trough }, { 0.97f, trough } } },
        { 2.0f, { { 0.5f, cyan }, { 0.82f, cyan }, { 0.88f, red }, { 0.97f, red } } },
        { 100.0f, { { 0.5f, cyan }, { 0.97f, red } } },     // louder than +6 dB stays full
        { 0.1f, { { 0.3f, cyan }, { 0.5f, trough } } },     // −20 dB: 42.5 %
        { 0.01f, { { 0.02f, trough }, { 0.5f, trough } } }, // −40 dB: nothing at all
        { 0.0f, { { 0.02f, trough }, { 0.5f, trough } } },
    };

    for (const auto& row : rows)
    {
        const auto level = row.level;
        LevelMeterComponent meter ("IN", [level] { return level; });
        meter.setSize (210, 14);
        const auto image = draw (meter);
        for (const auto& [place, colour] : row.probes)
            EXPECT_LE (channelDistance (barPixel (image, place), colour), 2)
                << "level " << level << " at " << place << ": " << barPixel (image, place).toDisplayString (true);
    }

    // Just above −40 dB a sliver shows at the left end of the bar (clear of its outline at x = 32).
    LevelMeterComponent quiet ("IN", [] { return 0.0106f; }); // −39.5 dB: 1.9 px
    quiet.setSize (210, 14);
    const auto sliver = draw (quiet);
    EXPECT_GT (sliver.getPixelAt (33, 7).getBlue(), trough.getBlue() + 100);
    EXPECT_LE (channelDistance (sliver.getPixelAt (36, 7), trough), 2);
}

TEST (LevelMeter, EpicPanelMetersShowTheProcessorsLevelsAtOnce)
{
    NimbaraAudioProcessor processor;
    EpicPanelComponent panel (processor.parameters, processor);
    panel.setSize (1088, 150);

    // Each meter reads its own level when it paints, with no tick in between.
    processor.inputLevel.store (1.0f);
    processor.outputLevel.store (0.0f);
    const auto meters = findAll<LevelMeterComponent> (panel);
    ASSERT_EQ (meters.size(), 2u);
    EXPECT_LE (channelDistance (barPixel (draw (*meters[0]), 0.5f), cyan), 2);
    EXPECT_LE (channelDistance (barPixel (draw (*meters[1]), 0.5f), trough), 2);
}

TEST (SectionPanel, HoverLightsTheCardAndLeavingPutsItOut)
{
    SectionPanelComponent section ("space");
    section.setSize (250, 120);
    const auto event = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                         0.0f, &section, &section, juce::Time(), {}, juce::Time(), 0, false);

    // The top edge of the outline, away from the title.
    const auto outline = [&section] { return draw (section).getPixelAt (125, 0); };
    EXPECT_LE (channelDistance (outline(), CustomLookAndFeel::outlineColour), 1);
    section.mouseEnter (event);
    EXPECT_LE (channelDistance (outline(), CustomLookAndFeel::outlineHotColour), 1);
    section.mouseExit (event);
    EXPECT_LE (channelDistance (outline(), CustomLookAndFeel::outlineColour), 1);

    EXPECT_TRUE (SectionPanelComponent::textAreaFor (250, 20).isEmpty()); // too short for a title
    EXPECT_EQ (SectionPanelComponent::textAreaFor (250, 120), juce::Rectangle<float> (16.0f, 10.0f, 218.0f, 24.0f));
}

TEST (Accessibility, KnobsSelectorAndMetersHaveSpokenNamesAndKnobsReadAndSetTheirValues)
{
    NimbaraAudioProcessor processor;
    SpacePanelComponent space (processor.parameters);
    EpicPanelComponent epic (processor.parameters, processor);

    // Knobs: the caption spelled out (abbreviations in full), the value as the knob shows it.
    const struct
    {
        juce::Component* panel;
        const char *caption, *title;
    } knobs[] = {
        { &space, "PREDELAY", "Predelay" },      { &space, "DECAY", "Decay" },      { &space, "DIFFUSION", "Diffusion" },
        { &epic, "EPIC ENGINE", "Epic Engine" }, { &epic, "MOD RATE", "Mod Rate" }, { &epic, "IN", "Input Gain" },
        { &epic, "OUT", "Output Gain" },
    };
    for (const auto& row : knobs)
    {
        auto& knob = *findKnob (*row.panel, row.caption);
        const auto handler = knob.slider.createAccessibilityHandler();
        EXPECT_EQ (handler->getTitle(), row.title);
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), knob.valueLabel.getText()) << row.caption;
    }

    // Setting by text goes through the parameter, like a turn of the dial.
    auto& decay = *findKnob (space, "DECAY");
    const auto decayHandler = decay.slider.createAccessibilityHandler();
    decayHandler->getValueInterface()->setValueAsString ("3.5 s");
    EXPECT_FLOAT_EQ (getReal (processor, "decaySec"), 3.5f);
    EXPECT_EQ (decayHandler->getValueInterface()->getCurrentValueAsString(), "3.50 s");

    // The mode selector: named by its title rather than by its selected item, and settable.
    const auto boxes = findAll<AccessibleComboBox> (space);
    ASSERT_EQ (boxes.size(), 1u);
    const auto modeHandler = boxes[0]->createAccessibilityHandler();
    EXPECT_EQ (modeHandler->getTitle(), "Reverb Mode");
    EXPECT_EQ (modeHandler->getValueInterface()->getCurrentValueAsString(), "Room");
    EXPECT_FALSE (modeHandler->getValueInterface()->isReadOnly());
    modeHandler->getValueInterface()->setValueAsString ("cave");
    EXPECT_EQ (processor.parameters.getParameter ("mode")->getCurrentValueAsText(), "Cave");
    modeHandler->getValueInterface()->setValueAsString ("Cathedral"); // not an item: nothing changes
    EXPECT_EQ (boxes[0]->getText(), "Cave");

    // Meters: named, not hidden.
    const auto meters = findAll<LevelMeterComponent> (epic);
    ASSERT_EQ (meters.size(), 2u);
    const juce::StringArray meterTitles { "Input Level", "Output Level" };
    for (size_t i = 0; i < meters.size(); ++i)
    {
        const auto handler = meters[i]->createAccessibilityHandler();
        EXPECT_EQ (handler->getTitle(), meterTitles[(int)i]);
        EXPECT_FALSE (handler->isIgnored());
    }
}

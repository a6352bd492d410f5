#include "Editor/Controls/ParameterKnob.h"
#include "Editor/LookAndFeel/KnobGeometry.h"
#include "Editor/Panels/DampFilterPanelComponent.h"
#include "Editor/Panels/EpicPanelComponent.h"
#include "Editor/Panels/SpacePanelComponent.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using R = juce::Rectangle<int>;

TEST (PanelLayout, EveryChildSitsOnItsRectangleAtDesignSize)
{
    const auto space = SpacePanelComponent::layoutFor (250, 430);
    const auto damp = DampFilterPanelComponent::layoutFor (250, 430);
    const auto epic = EpicPanelComponent::layoutFor (150);

    // Written out from the design, not computed.
    const struct
    {
        const char* child;
        R actual, expected;
    } rows[] = {
        { "space section", space.section, { 0, 0, 250, 430 } },
        { "mode label", space.modeLabel, { 16, 44, 218, 16 } },
        { "mode box", space.modeBox, { 70, 63, 110, 26 } },
        { "PREDELAY", space.predelayKnob, { 24, 104, 93, 136 } },
        { "SIZE", space.sizeKnob, { 133, 104, 93, 136 } },
        { "DECAY", space.decayKnob, { 24, 252, 93, 136 } },
        { "DIFFUSION", space.diffusionKnob, { 133, 252, 93, 136 } },
        { "damp section", damp.section, { 0, 0, 250, 430 } },
        { "LOW CUT", damp.lowCutKnob, { 24, 44, 93, 160 } },
        { "HIGH CUT", damp.highCutKnob, { 133, 44, 93, 160 } },
        { "DAMPING", damp.dampingKnob, { 24, 220, 93, 160 } },
        { "WIDTH", damp.widthKnob, { 133, 220, 93, 160 } },
        { "INPUT section", epic.inputSection, { 0, 0, 130, 150 } },
        { "EPIC ENGINE section", epic.epicSection, { 142, 0, 440, 150 } },
        { "OUTPUT / MASTER section", epic.outputSection, { 594, 0, 494, 150 } },
        { "IN", epic.inputKnob, { 15, 40, 100, 100 } },
        { "EPIC ENGINE", epic.epicKnob, { 181, 32, 116, 116 } },
        { "MOD RATE", epic.modRateKnob, { 336, 48, 84, 84 } },
        { "MOD DEPTH", epic.modDepthKnob, { 459, 48, 84, 84 } },
        { "MIX", epic.mixKnob, { 614, 40, 100, 100 } },
        { "OUT", epic.outputKnob, { 738, 40, 100, 100 } },
        { "IN meter", epic.inputMeter, { 862, 68, 210, 14 } },
        { "OUT meter", epic.outputMeter, { 862, 98, 210, 14 } },
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.actual, row.expected) << row.child;

    // The components put their children where the layout says.
    NimbaraAudioProcessor processor;
    SpacePanelComponent spacePanel (processor.parameters);
    spacePanel.setSize (250, 430);
    EXPECT_EQ (EditorTest::findKnob (spacePanel, "DIFFUSION")->getBounds(), space.diffusionKnob);
    EpicPanelComponent epicPanel (processor.parameters, processor);
    epicPanel.setSize (1088, 150);
    EXPECT_EQ (EditorTest::findKnob (epicPanel, "MOD DEPTH")->getBounds(), epic.modDepthKnob);
    EXPECT_EQ (EditorTest::findAll<LevelMeterComponent> (epicPanel).at (1)->getBounds(), epic.outputMeter);
}

TEST (PanelLayout, ShortPanelsGiveUpTheirLowestRowsFirst)
{
    // Heights from roomy to none: a row may only be short when everything below it (gap or row)
    // is already gone, and nothing ever overlaps the row above.
    for (int h = 430; h >= 0; --h)
    {
        SCOPED_TRACE (h);
        const auto space = SpacePanelComponent::layoutFor (250, h);
        const auto firstRow = space.predelayKnob, secondRow = space.decayKnob;
        const auto gap = secondRow.getY() - firstRow.getBottom();
        EXPECT_EQ (space.sizeKnob.getHeight(), firstRow.getHeight());
        EXPECT_EQ (space.diffusionKnob.getHeight(), secondRow.getHeight());
        if (secondRow.getHeight() > 0)
        {
            EXPECT_EQ (gap, 12);
        }
        if (gap < 12)
        {
            EXPECT_EQ (secondRow.getHeight(), 0);
        }
        if (firstRow.getHeight() < 136)
        {
            EXPECT_EQ (gap, 0);
        }
        EXPECT_GE (firstRow.getY(), space.modeLabel.getBottom());
        EXPECT_LE (secondRow.getBottom(), juce::jmax (12 + 32, h - 12));

        const auto damp = DampFilterPanelComponent::layoutFor (250, h);
        const auto dampGap = damp.dampingKnob.getY() - damp.lowCutKnob.getBottom();
        if (damp.dampingKnob.getHeight() > 0)
        {
            EXPECT_EQ (dampGap, 16);
        }
        if (dampGap < 16)
        {
            EXPECT_EQ (damp.dampingKnob.getHeight(), 0);
        }
        if (damp.lowCutKnob.getHeight() < 160)
        {
            EXPECT_EQ (dampGap, 0);
        }
    }

    // A few heights in full: (panel height, mode row label, first row, second row).
    const struct
    {
        int h, label, first, second;
    } rows[] = {
        { 400, 16, 136, 136 }, // just enough for everything
        { 350, 16, 136, 86 },  // the second row shrinks first
        { 260, 16, 136, 0 },   // then the gap (8 of 12 left)
        { 200, 16, 84, 0 },    // then the first row
        { 100, 16, 0, 0 },     // then the mode row (44 of 48)
        { 60, 4, 0, 0 },
    };
    for (const auto& row : rows)
    {
        const auto space = SpacePanelComponent::layoutFor (250, row.h);
        EXPECT_EQ (space.modeLabel.getHeight(), row.label) << row.h;
        EXPECT_EQ (space.predelayKnob.getHeight(), row.first) << row.h;
        EXPECT_EQ (space.decayKnob.getHeight(), row.second) << row.h;
    }

    // Too short for the mode row: the box keeps its size, centred on the row by a division that
    // rounds towards zero ((21 − 16 − 26) / 2 = −10, not −11).
    EXPECT_EQ (SpacePanelComponent::layoutFor (250, 24 + 32 + 21).modeBox, R (70, 44 + 16 - 10, 110, 26));

    // Narrow: the columns keep their 24-px inset and never get a negative width.
    const auto narrow = DampFilterPanelComponent::layoutFor (100, 430); // inner 68, half 34
    EXPECT_EQ (narrow.lowCutKnob, R (24, 44, 18, 160));
    EXPECT_EQ (narrow.highCutKnob, R (58, 44, 18, 160));
    EXPECT_EQ (DampFilterPanelComponent::layoutFor (20, 430).highCutKnob, R (24, 44, 0, 160));

    // The strip below design height: positions divide by two rounding towards zero, not down.
    const auto low = EpicPanelComponent::layoutFor (101);
    EXPECT_EQ (low.inputKnob.getY(), (101 - 130) / 2 + 30); // 16, not 15
    EXPECT_EQ (low.inputKnob.getY(), 16);
    EXPECT_EQ (low.epicKnob.getY(), 8);
    EXPECT_EQ (low.inputMeter.getY(), 43);
    EXPECT_EQ (low.outputMeter.getY(), 73);
}

TEST (PanelLayout, KnobGivesItsLabelsSixteenPixelsEachAndTheDialTheRest)
{
    const auto tall = ParameterKnob::layoutFor (93, 136);
    EXPECT_EQ (tall.slider, R (2, 0, 89, 104));
    EXPECT_EQ (tall.valueLabel, R (0, 104, 93, 16));
    EXPECT_EQ (tall.nameLabel, R (0, 120, 93, 16));

    const auto tiny = ParameterKnob::layoutFor (3, 30);
    EXPECT_EQ (tiny.slider, R (2, 0, 0, 0));
    EXPECT_EQ (tiny.nameLabel.getHeight(), 16);
}

TEST (PanelLayout, EveryKnobSizeGetsTheBodyItsDialAreaGives)
{
    // The body radius the look and feel draws from, for each knob size the panels use: the dial
    // is the knob less 32 px of labels and 2 px each side; the look and feel takes 5 px off each
    // side, then 10 px around the body. Only the smallest two sizes draw the pointer moved out
    // (inner end 1 px short of the centre); the rest start it 13 px inside the rim.
    const struct
    {
        const char* knobs;
        int w, h;
        float radius, pointerTop;
    } rows[] = {
        { "space panel", 93, 136, 29.5f, -16.5f },
        { "damp panel", 93, 160, 29.5f, -16.5f },
        { "EPIC ENGINE", 116, 116, 27.0f, -14.0f },
        { "IN, MIX, OUT", 100, 100, 19.0f, -1.0f - 0.33f * 19.0f },
        { "MOD RATE, MOD DEPTH", 84, 84, 11.0f, -1.0f - 0.33f * 11.0f },
    };
    for (const auto& row : rows)
    {
        const auto dial = ParameterKnob::layoutFor (row.w, row.h).slider;
        const auto geometry = KnobGeometry::forArea (0, 0, dial.getWidth(), dial.getHeight());
        EXPECT_FLOAT_EQ (geometry.radius, row.radius) << row.knobs;
        EXPECT_NEAR (geometry.pointer.top, row.pointerTop, 1.0e-4f) << row.knobs;
    }
}

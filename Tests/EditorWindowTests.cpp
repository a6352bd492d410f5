#include "Editor/LookAndFeel/CaptionTypefaceShare.h"
#include "Editor/Panels/DampFilterPanelComponent.h"
#include "Editor/Panels/EpicPanelComponent.h"
#include "Editor/Panels/SpacePanelComponent.h"
#include "Editor/PresetBar/PresetBarComponent.h"
#include "Editor/Visualizer/ReverbVisualizerComponent.h"
#include "Editor/Window/EditorLayout.h"
#include "Editor/Window/NimbaraAudioProcessorEditor.h"
#include "EditorTestSupport.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <memory>

using namespace EditorTest;

namespace
{
std::unique_ptr<juce::AudioProcessorEditor> openEditor (NimbaraAudioProcessor& processor)
{
    return std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditorIfNeeded());
}

// Each child of the editor with the design rectangle it belongs at.
std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> childrenOf (juce::Component& editor)
{
    return {
        { findAll<PresetBarComponent> (editor).at (0), EditorLayout::presetBar },
        { findAll<SpacePanelComponent> (editor).at (0), EditorLayout::spacePanel },
        { findAll<ReverbVisualizerComponent> (editor).at (0), EditorLayout::visualizer },
        { findAll<DampFilterPanelComponent> (editor).at (0), EditorLayout::dampPanel },
        { findAll<EpicPanelComponent> (editor).at (0), EditorLayout::epicPanel },
    };
}

juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* button : findAll<juce::TextButton> (parent))
        if (button->getButtonText() == text)
            return button;
    return nullptr;
}

juce::Image drawWindow (juce::Component& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    editor.paintEntireComponent (g, false);
    return image;
}
} // namespace

TEST (EditorLayout, CanvasScalesUniformlyAndCentresInAnyWindowShape)
{
    const struct
    {
        int width, height;
        float scale, offsetX, offsetY;
    } rows[] = {
        { 1120, 680, 1.0f, 0.0f, 0.0f },    { 840, 510, 0.75f, 0.0f, 0.0f }, { 2240, 1360, 2.0f, 0.0f, 0.0f },
        { 2000, 680, 1.0f, 440.0f, 0.0f },  // a host that ignores the ratio: equal side bars
        { 1120, 1360, 1.0f, 0.0f, 340.0f }, // and bars above and below
        { 1681, 1020, 1.5f, 0.5f, 0.0f },   // odd widths split the spare pixel
        { 50, 40, 0.1f, -31.0f, -14.0f },   // never below 0.1: the canvas overhangs
        { 0, 0, 0.1f, -56.0f, -34.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.width) + " x " + juce::String (row.height));
        const auto placement = EditorLayout::placementFor (row.width, row.height);
        EXPECT_FLOAT_EQ (placement.scale, row.scale);
        EXPECT_FLOAT_EQ (placement.offsetX, row.offsetX);
        EXPECT_FLOAT_EQ (placement.offsetY, row.offsetY);

        // Scale first, then shift: the canvas's corners land on the offsets.
        auto x = (float)EditorLayout::designWidth, y = (float)EditorLayout::designHeight;
        placement.transform().transformPoint (x, y);
        EXPECT_FLOAT_EQ (x, row.offsetX + row.scale * 1120.0f);
        EXPECT_FLOAT_EQ (y, row.offsetY + row.scale * 680.0f);
    }
}

TEST (EditorLayout, EpicGlowAndGridInWindowPixels)
{
    EXPECT_EQ (EditorLayout::epicGlowAlpha (0.0f), 0);
    EXPECT_EQ (EditorLayout::epicGlowAlpha (-5.0f), 0);
    EXPECT_EQ (EditorLayout::epicGlowAlpha (std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ (EditorLayout::epicGlowAlpha (50.0f), 3); // 2.55 rounds up
    EXPECT_EQ (EditorLayout::epicGlowAlpha (100.0f), 5);
    EXPECT_EQ (EditorLayout::epicGlowAlpha (1.0e9f), 255); // clamped, not wrapped

    EXPECT_EQ (EditorLayout::epicGlowArea (2000, 680), juce::Rectangle<float> (700.0f, 90.0f, 600.0f, 500.0f));
    EXPECT_EQ (EditorLayout::gridLines (129), (std::vector<int> { 0, 64, 128 }));
    EXPECT_EQ (EditorLayout::gridLines (128), (std::vector<int> { 0, 64 }));
    EXPECT_TRUE (EditorLayout::gridLines (0).empty());
}

TEST (EditorWindow, ChildrenSitOnTheirDesignRectanglesUnderOneTransform)
{
    NimbaraAudioProcessor processor;
    const auto editor = openEditor (processor);
    ASSERT_NE (dynamic_cast<NimbaraAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1120, 680));

    // Painted in this order, the preset bar first.
    const auto children = childrenOf (*editor);
    ASSERT_EQ (editor->getNumChildComponents(), 6); // the five and the corner resizer
    for (size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ (editor->getChildComponent ((int)i), children[i].first);

    for (const auto& [child, design] : children)
    {
        EXPECT_EQ (child->getBounds(), design);
        EXPECT_TRUE (child->getTransform().isIdentity());
        EXPECT_TRUE (child->isVisible());
        EXPECT_EQ (&child->getLookAndFeel(), &editor->getLookAndFeel()); // inherited from the editor
    }
    EXPECT_NE (dynamic_cast<CustomLookAndFeel*> (&editor->getLookAndFeel()), nullptr);

    for (const auto& size : { juce::Point<int> (2000, 680), juce::Point<int> (1680, 1020), juce::Point<int> (840, 510) })
    {
        editor->setSize (size.x, size.y);
        const auto placement = EditorLayout::placementFor (size.x, size.y);
        for (const auto& [child, design] : childrenOf (*editor))
        {
            SCOPED_TRACE (size.toString());
            EXPECT_EQ (child->getBounds(), design); // children always lay out in design pixels
            EXPECT_EQ (child->getBoundsInParent(),
                       design.toFloat().transformedBy (placement.transform()).getSmallestIntegerContainer());
        }
    }
}

TEST (EditorWindow, ResizableWithinLimitsAtTheDesignAspectRatio)
{
    NimbaraAudioProcessor processor;
    const auto editor = openEditor (processor);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 840);
    EXPECT_EQ (constrainer->getMinimumHeight(), 510);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2240);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1360);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1120.0 / 680.0);

    // Whatever the corner resizer asks for comes out inside the limits at the design ratio.
    for (const auto& asked : { juce::Rectangle<int> (0, 0, 2000, 680), juce::Rectangle<int> (0, 0, 100, 100),
                               juce::Rectangle<int> (0, 0, 5000, 4000), juce::Rectangle<int> (0, 0, 1500, 1500) })
    {
        auto bounds = asked;
        constrainer->checkBounds (bounds, editor->getBounds(), { 0, 0, 10000, 10000 }, false, false, true, true);
        SCOPED_TRACE (asked.toString() + " -> " + bounds.toString());
        EXPECT_GE (bounds.getWidth(), 840);
        EXPECT_LE (bounds.getWidth(), 2240);
        EXPECT_GE (bounds.getHeight(), 510);
        EXPECT_LE (bounds.getHeight(), 1360);
        EXPECT_NEAR (bounds.getWidth(), bounds.getHeight() * 1120.0 / 680.0, 1.0);
    }
}

TEST (EditorWindow, BackgroundFillsAnyWindowAndTheEpicGlowFollowsTheSnapshot)
{
    ProcessorHarness harness;
    auto& processor = harness.processor;
    const auto editor = openEditor (processor);
    editor->setSize (2000, 680); // 440-pixel bars either side of the canvas

    const auto plain = drawWindow (*editor);
    // The bars carry the background, not black or nothing: both ends and the middle of a bar.
    for (const auto& probe :
         { juce::Point<int> (5, 5), juce::Point<int> (300, 340), juce::Point<int> (1990, 670), juce::Point<int> (1700, 20) })
    {
        const auto pixel = plain.getPixelAt (probe.x, probe.y);
        EXPECT_EQ (pixel.getAlpha(), 255) << probe.toString();
        EXPECT_LE (channelDistance (pixel, juce::Colour (0xff10141a)), 12)
            << probe.toString() << " " << pixel.toDisplayString (true);
    }

    // The grid stays at window pixels 64 apart, however wide the canvas bars are.
    for (const auto x : { 64, 384, 1920 })
        EXPECT_GT (plain.getPixelAt (x, 600).getBlue(), plain.getPixelAt (x + 1, 600).getBlue()) << x;
    EXPECT_GT (plain.getPixelAt (300, 640).getBlue(), plain.getPixelAt (300, 641).getBlue());

    // Epic glow: the gap between the left column and the visualiser, inside the glow's ellipse.
    const juce::Point<int> gap (714, 300);
    setReal (processor, "epicEngine", 100.0f);
    harness.settle();
    editor->repaint();
    const auto glowing = drawWindow (*editor);
    EXPECT_GE (glowing.getPixelAt (gap.x, gap.y).getRed(), plain.getPixelAt (gap.x, gap.y).getRed() + 3);
    EXPECT_EQ (glowing.getPixelAt (5, 5), plain.getPixelAt (5, 5)); // outside the ellipse: unchanged

    setReal (processor, "epicEngine", 0.0f);
    harness.settle();
    EXPECT_EQ (drawWindow (*editor).getPixelAt (gap.x, gap.y), plain.getPixelAt (gap.x, gap.y));
}

TEST (EditorWindow, BypassIsBoundKillClearsTheTailAndTheBarShowsTheFactoryBank)
{
    ProcessorHarness harness;
    auto& processor = harness.processor;
    setReal (processor, "decaySec", 20.0f);
    const auto editor = openEditor (processor);

    auto* bypass = findButton (*editor, "BYPASS");
    auto* kill = findButton (*editor, "KILL");
    ASSERT_TRUE (bypass != nullptr && kill != nullptr);
    EXPECT_TRUE (bypass->isEnabled());

    // BYPASS and the parameter move together, both ways.
    bypass->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (getReal (processor, "bypass"), 1.0f);
    setReal (processor, "bypass", 0.0f);
    EXPECT_FALSE (bypass->getToggleState());

    // Opening the editor loads no preset: the host's values stay.
    EXPECT_FLOAT_EQ (getReal (processor, "decaySec"), 20.0f);
    const auto bars = findAll<juce::ComboBox> (*findAll<PresetBarComponent> (*editor).at (0));
    EXPECT_TRUE (std::any_of (bars.begin(), bars.end(), [] (auto* box) { return box->getText() == "Factory"; }));

    // KILL clears a ringing tail at the next block.
    harness.settle();
    std::vector<float> left (24000, 0.0f), right (24000, 0.0f);
    left[0] = right[0] = 1.0f;
    harness.process (left, right);
    ASSERT_GT (processor.wetLevel.load(), 1.0e-4f);
    kill->onClick();
    std::vector<float> silence (512, 0.0f), silenceRight (512, 0.0f);
    harness.process (silence, silenceRight);
    EXPECT_EQ (*std::max_element (silence.begin(), silence.end()), 0.0f);
    EXPECT_EQ (*std::min_element (silence.begin(), silence.end()), 0.0f);
}

TEST (EditorWindow, EditorsShareTheCaptionTypefaceAndTheLastOneToClosePutsTheDefaultBack)
{
    auto& before = juce::LookAndFeel::getDefaultLookAndFeel();
    ASSERT_EQ (dynamic_cast<CustomLookAndFeel*> (&before), nullptr);

    NimbaraAudioProcessor first, second;
    auto one = openEditor (first);
    auto* installed = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_NE (dynamic_cast<CustomLookAndFeel*> (installed), nullptr);

    auto two = openEditor (second);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);
    EXPECT_EQ (CaptionTypefaceShare::holders(), 2);

    one.reset(); // the other instance's editor keeps its fonts
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);
    EXPECT_EQ (first.getActiveEditor(), nullptr);
    EXPECT_EQ (second.getActiveEditor(), two.get());

    two.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &before);
    EXPECT_EQ (CaptionTypefaceShare::holders(), 0);

    // A default chosen by someone else stays theirs, and is still there after our editors close.
    CustomLookAndFeel chosen;
    juce::LookAndFeel::setDefaultLookAndFeel (&chosen);
    openEditor (first).reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &chosen);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// Needs an X server: a dialog is a window of its own on the desktop. Runs under Xvfb in the
// editor-window test; skipped without a display.
TEST (EditorWindowOnScreen, ClosingTheEditorWhileADialogIsOpenTakesTheDialogWithIt)
{
    if (! hasDesktop())
        GTEST_SKIP() << "no X display";

    NimbaraAudioProcessor processor;
    auto editor = openEditor (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();

    auto* save = findButton (*editor, "SAVE");
    ASSERT_NE (save, nullptr);
    save->onClick();
    auto* modal = juce::ModalComponentManager::getInstance();
    ASSERT_EQ (modal->getNumModalComponents(), 1);
    EXPECT_NE (dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0)), nullptr);
    EXPECT_GT (juce::Desktop::getInstance().getNumComponents(), windowsBefore);

    editor.reset(); // the host closes the window with the dialog still up
    EXPECT_EQ (modal->getNumModalComponents(), 0);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore - 1);
    EXPECT_EQ (processor.getActiveEditor(), nullptr);

    // The processor and a new editor carry on as before.
    auto again = openEditor (processor);
    EXPECT_NE (again, nullptr);
}

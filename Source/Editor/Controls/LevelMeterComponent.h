#pragma once

#include "Editor/Drawing/LayerCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

// A horizontal peak meter with its caption at the left. It draws whatever its source returns at
// the moment its owner refreshes it (the processor publishes levels already smoothed), and
// repaints only where its bar would look different from the last one.
class LevelMeterComponent : public juce::Component
{
public:
    using LevelSource = std::function<float()>; // linear peak level

    LevelMeterComponent (juce::String caption, LevelSource source);

    // Below −40 dB the bar is empty; −40 … 0 dB fill the first 85 % linearly in decibels, 0 … +6 dB
    // the last 15 % (drawn red); louder stays full.
    static constexpr float zeroDbProportion = 0.85f;
    static float decibelsFor (float level) noexcept;      // limited below at −60; −60 for silence
    static float proportionFor (float decibels) noexcept; // 0 at or below −40 dB

    // The parts of a meter w × h showing `level`: the bar (right of the caption), its cyan and red
    // fills (empty when absent) and the column of the 0 dB mark.
    struct Bar
    {
        juce::Rectangle<float> caption, trough, cyan, red;
        int zeroDbX = 0;

        bool operator== (const Bar& other) const noexcept
        {
            return caption == other.caption && trough == other.trough && cyan == other.cyan && red == other.red
                   && zeroDbX == other.zeroDbX;
        }
        bool operator!= (const Bar& other) const noexcept { return ! operator== (other); }
    };
    static Bar barFor (float level, float width, float height) noexcept;

    // Where a meter within `bounds` looks different going from bar `before` to bar `after`: the
    // stretch between their ends (with the rounded corners' reach), or all of it when more than
    // the fills changed. Empty when nothing did.
    static juce::Rectangle<int> changedArea (const Bar& before, const Bar& after, juce::Rectangle<int> bounds) noexcept;

    // Repaints where the source's level now gives another bar than the one on screen. Returns
    // whether it did.
    bool refresh();

    // What lies behind the meter (its owner's background and card), drawn in the meter's
    // coordinates. With one, the meter is opaque and copies it from a cached layer, so that its
    // thirty repaints a second never reach the components behind it.
    struct Backdrop
    {
        std::function<void (juce::Graphics&)> paint;
        std::function<juce::uint32()> version; // changes whenever what `paint` draws does
    };
    void setBackdrop (Backdrop);
    const Backdrop& getBackdrop() const noexcept { return backdrop; }

    void paint (juce::Graphics&) override;

    // Public so that tests can reach the handler without a window on screen.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    const juce::String caption;
    const LevelSource source;
    std::optional<Bar> drawn; // on screen, or asked for by the last refresh
    Backdrop backdrop;
    LayerCache backdropLayer { LayerCache::Kind::opaque };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterComponent)
};

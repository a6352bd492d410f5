#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Where the editor puts things: its children on a fixed 1120 × 680 design canvas, that canvas
// scaled uniformly and centred in whatever window the host gives, and the background's glows and
// grid in window pixels. Plain numbers, so tests need no graphics.
struct EditorLayout
{
    static constexpr int designWidth = 1120;
    static constexpr int designHeight = 680;
    static constexpr double aspectRatio = (double)designWidth / (double)designHeight;

    static constexpr int minWidth = 840, minHeight = 510;   // 75 % of the design size
    static constexpr int maxWidth = 2240, maxHeight = 1360; // 200 %

    // Below this the canvas would vanish; a tiny window shows a tiny canvas instead.
    static constexpr float minimumScale = 0.1f;

    // Design rectangles of the five children.
    inline static const juce::Rectangle<int> presetBar { 16, 12, 1088, 48 };
    inline static const juce::Rectangle<int> spacePanel { 16, 72, 250, 430 };
    inline static const juce::Rectangle<int> visualizer { 282, 72, 556, 430 };
    inline static const juce::Rectangle<int> dampPanel { 854, 72, 250, 430 };
    inline static const juce::Rectangle<int> epicPanel { 16, 514, 1088, 150 };

    // The canvas in a window: scale s, then shift by (offsetX, offsetY).
    struct Placement
    {
        float scale = 1.0f, offsetX = 0.0f, offsetY = 0.0f;

        juce::AffineTransform transform() const noexcept;
        // The canvas's area in window pixels.
        juce::Rectangle<float> canvas() const noexcept;
    };
    static Placement placementFor (int windowWidth, int windowHeight) noexcept;

    // The whole pixels that lie entirely inside `area` (empty if none do).
    static juce::Rectangle<int> wholePixelsInside (juce::Rectangle<float> area) noexcept;

    // Background lights in window pixels: they stay where they are whatever the window's size.
    inline static const juce::Rectangle<float> blueGlow { -180.0f, -150.0f, 520.0f, 360.0f };
    inline static const juce::Rectangle<float> cyanGlow { 760.0f, 20.0f, 460.0f, 420.0f };
    static constexpr juce::uint8 blueGlowAlpha = 0x0a, cyanGlowAlpha = 0x08, gridAlpha = 0x04;

    // The red epic glow, centred in the window; its alpha follows the Epic Engine amount (0..100)
    // up to 5 of 255. Zero means it is not drawn at all.
    static juce::Rectangle<float> epicGlowArea (int windowWidth, int windowHeight) noexcept;
    static juce::uint8 epicGlowAlpha (float epicEngine) noexcept;

    // Positions of the grid's one-pixel lines along an edge of `extent` window pixels.
    static constexpr int gridSpacing = 64;
    static std::vector<int> gridLines (int extent);
};

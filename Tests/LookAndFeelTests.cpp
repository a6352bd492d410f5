#include "Editor/LookAndFeel/CustomLookAndFeel.h"
#include "Editor/LookAndFeel/KnobGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (KnobGeometry, PointerStartsInsideTheRimAndNeverCrossesTheCentre)
{
    // Area side, body radius, pointer top and inner end (negative y points at the value).
    struct Row
    {
        int side;
        float radius, top, end;
    };
    const Row rows[] = {
        { 52, 11.0f, -4.63f, -1.0f },    // small knob: moved out by 6.63 px
        { 60, 15.0f, -5.95f, -1.0f },    // moved out by 3.95 px
        { 71, 20.5f, -7.765f, -1.0f },   // just short of the limit: moved out by 0.265 px
        { 72, 21.0f, -8.0f, -1.07f },    // just past it: 13 px inside the rim, as drawn everywhere else
        { 100, 35.0f, -22.0f, -10.45f }, // the usual knob
        { 400, 185.0f, -172.0f, -110.95f }, { 30, 0.0f, -1.0f, -1.0f }, // no body at all
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.side);
        const auto knob = KnobGeometry::forArea (0, 0, row.side, row.side);
        EXPECT_FLOAT_EQ (knob.radius, row.radius);
        EXPECT_NEAR (knob.pointer.top, row.top, 1.0e-4f);
        EXPECT_NEAR (knob.pointer.end(), row.end, 1.0e-4f);
    }
}

TEST (KnobGeometry, BodyIsCentredInTheAreaAndArcsStayOutsideIt)
{
    const auto wide = KnobGeometry::forArea (10, 20, 200, 80); // the smaller side sets the size
    EXPECT_EQ (wide.centre, juce::Point<float> (110.0f, 60.0f));
    EXPECT_EQ (wide.body, juce::Rectangle<float> (85.0f, 35.0f, 50.0f, 50.0f));
    EXPECT_FLOAT_EQ (wide.arcRadius, 29.0f);

    const auto tiny = KnobGeometry::forArea (0, 0, 24, 40);
    EXPECT_TRUE (tiny.body.isEmpty());
    EXPECT_FLOAT_EQ (tiny.arcRadius, 4.0f);
}

TEST (KnobGeometry, LinearMappingClampsAndIgnoresEmptySpans)
{
    struct Row
    {
        float value, start, end, proportion;
    };
    const Row rows[] = {
        { 25.0f, 0.0f, 100.0f, 0.25f }, { -5.0f, 0.0f, 100.0f, 0.0f },
        { 150.0f, 0.0f, 100.0f, 1.0f }, { 50.0f, 100.0f, 100.0f, 0.0f }, // empty span: drawn at the start
        { 50.0f, 100.0f, 0.0f, 0.0f },                                   // reversed span: drawn at the start
    };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ (KnobGeometry::linearProportion (row.value, row.start, row.end), row.proportion)
            << row.value << " in " << row.start << ".." << row.end;
}

namespace
{
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

// A rotary slider at `value` (range 0..1, default angles, no text box) drawn by the look and feel
// over an opaque background, so pixels compare without premultiplied alpha getting in the way.
juce::Image drawKnob (int side, double value, bool enabled)
{
    CustomLookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRotaryParameters (startAngle, endAngle, true);
    slider.setRange (0.0, 1.0);
    slider.setValue (value, juce::dontSendNotification);
    slider.setEnabled (enabled);
    slider.setLookAndFeel (&lookAndFeel);
    slider.setBounds (0, 0, side, side);

    juce::Image image (juce::Image::ARGB, side, side, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (CustomLookAndFeel::backgroundColour);
    slider.paintEntireComponent (g, false);
    slider.setLookAndFeel (nullptr);
    return image;
}

// Pixels whose centres lie on the pointer's axis far enough from its rounded ends and sides that
// the 2-px bar covers them completely.
std::vector<juce::Point<int>> pixelsInsidePointer (const KnobGeometry& knob, float angle)
{
    std::vector<juce::Point<int>> pixels;
    const auto toPointer = juce::AffineTransform::translation (-knob.centre.x, -knob.centre.y).rotated (-angle);
    for (int y = 0; y < (int)(knob.centre.y * 2.0f); ++y)
        for (int x = 0; x < (int)(knob.centre.x * 2.0f); ++x)
        {
            const auto p = juce::Point<float> ((float)x + 0.5f, (float)y + 0.5f).transformedBy (toPointer);
            if (std::abs (p.x) <= 0.29f && p.y >= knob.pointer.top + 1.71f && p.y <= knob.pointer.end() - 1.71f)
                pixels.push_back ({ x, y });
        }
    return pixels;
}

// The pixel under the point `radius` from the centre of a `side`-px knob at `angle`.
juce::Point<int> pixelAt (int side, float radius, float angle)
{
    const auto centre = (float)side * 0.5f;
    return { (int)std::floor (centre + radius * std::sin (angle)), (int)std::floor (centre - radius * std::cos (angle)) };
}

int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}
} // namespace

TEST (KnobDrawing, PointerSitsAtTheStartAngleAtMinimumAndTheEndAngleAtMaximum)
{
    // The pointer lifts green far above the dark body wherever it lies; the other extreme's
    // drawing shows the same spot without it. The 52-px knob (R = 11) is one whose pointer had to
    // move out to stay on the value's side of the centre.
    const struct
    {
        int side;
        float pointerMiddle; // distance of the pointer's middle from the centre
    } rows[] = { { 100, 16.225f }, { 52, 2.815f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.side);
        const auto atMinimum = drawKnob (row.side, 0.0, true);
        const auto atMaximum = drawKnob (row.side, 1.0, true);

        const auto start = pixelAt (row.side, row.pointerMiddle, startAngle);
        const auto end = pixelAt (row.side, row.pointerMiddle, endAngle);
        EXPECT_GT (atMinimum.getPixelAt (start.x, start.y).getGreen(),
                   atMaximum.getPixelAt (start.x, start.y).getGreen() + 60);
        EXPECT_GT (atMaximum.getPixelAt (end.x, end.y).getGreen(), atMinimum.getPixelAt (end.x, end.y).getGreen() + 60);
    }
}

TEST (KnobDrawing, PointerColourFollowsEnablement)
{
    const struct
    {
        bool enabled;
        juce::Colour pointer;
    } rows[] = {
        { true, CustomLookAndFeel::highlightColour.withMultipliedAlpha (0.9f) },
        { false, CustomLookAndFeel::disabledColour.withMultipliedAlpha (0.4f) },
    };

    const auto knob = KnobGeometry::forArea (0, 0, 100, 100);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.enabled ? "enabled" : "disabled");
        const auto atMinimum = drawKnob (100, 0.0, row.enabled);
        const auto atMaximum = drawKnob (100, 1.0, row.enabled);

        // Where the pointer lies in one drawing, the other shows the bare body to lay it over.
        for (const auto& [drawing, bare, angle] :
             { std::tuple { &atMinimum, &atMaximum, startAngle }, std::tuple { &atMaximum, &atMinimum, endAngle } })
        {
            const auto pixels = pixelsInsidePointer (knob, angle);
            ASSERT_GE (pixels.size(), 3u);
            for (const auto& p : pixels)
            {
                const auto expected = bare->getPixelAt (p.x, p.y).overlaidWith (row.pointer);
                EXPECT_LE (channelDistance (drawing->getPixelAt (p.x, p.y), expected), 2) << "at " << p.x << "," << p.y;
            }
        }
    }
}

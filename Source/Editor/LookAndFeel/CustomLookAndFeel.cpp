/*
 * Draws the editor's buttons, combo boxes, sliders and panels from one shared palette, and
 * supplies the renderer that windows paint through. The drawing methods keep nothing between
 * calls: they read enabled, hover and pressed state from the widget, work out the geometry, then
 * paint from back to front, so the order of the fills and strokes matters. Disabled widgets keep
 * their shapes and are mostly faded by multiplying alpha. The constructor sets the colours that
 * the framework's own drawing looks up by id.
 */
#include "Editor/LookAndFeel/CustomLookAndFeel.h"

#include "Editor/Drawing/DirectCopyRenderer.h"
#include "Editor/LookAndFeel/KnobGeometry.h"

namespace
{
// Rounded caps reach half the thickness beyond each end of a path, so an arc looks slightly longer
// than its angles say.
juce::PathStrokeType roundStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

CustomLookAndFeel::CustomLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, panelColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accentColour.withAlpha ((juce::uint8)0x57));
    setColour (juce::PopupMenu::textColourId, textColour);
    setColour (juce::PopupMenu::highlightedTextColourId, highlightColour);
    setColour (juce::Slider::textBoxTextColourId, textColour);
    // Transparent box and outline let a slider's value text sit directly on the panel behind it.
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);

#if JUCE_LINUX
    // Left to itself the framework takes the first of several families that happens to be
    // installed, so captions would change from machine to machine. Takes effect while this is the
    // default look and feel, which is where the framework looks fonts up.
    if (juce::Font::findAllTypefaceNames().contains ("DejaVu Sans"))
        setDefaultSansSerifTypefaceName ("DejaVu Sans");
#endif
}

void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& buttonColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Half a pixel in on every side puts a one-pixel outline on pixel centres, where it stays
    // sharp: a button 80 wide gets a body from 0.5 to 79.5. The lower bound keeps an empty button
    // from giving a negative size.
    const auto w = std::max (0.0f, (float)button.getWidth() - 1.0f);
    const auto h = std::max (0.0f, (float)button.getHeight() - 1.0f);
    const juce::Rectangle<float> body (0.5f, 0.5f, w, h);
    const auto enabled = button.isEnabled();
    const auto on = button.getToggleState();

    // A toggled button is translucent, about 54 % at the top and 18 % at the bottom, so what lies
    // behind it shows through.
    auto top = on ? accentColour.withAlpha ((juce::uint8)0x8a) : buttonColour.brighter (0.05f);
    auto bottom = on ? accentCyanColour.withAlpha ((juce::uint8)0x2e) : panelColour;

    if (shouldDrawButtonAsHighlighted && enabled)
    {
        top = top.brighter (0.1f);
        bottom = bottom.brighter (0.08f);
    }
    // Applied after the hover step, not instead of it: a button that is both hovered and pressed
    // is brightened first and then darkened.
    if (shouldDrawButtonAsDown && enabled)
    {
        top = top.darker (0.12f);
        bottom = bottom.darker (0.1f);
    }

    // Multiplies the alpha rather than setting it, so the toggled colours keep their translucency:
    // 0x8a (138) becomes about 58 when disabled.
    const auto fade = enabled ? 1.0f : 0.42f;
    g.setGradientFill (
        { top.withMultipliedAlpha (fade), 0.5f, 0.5f, bottom.withMultipliedAlpha (fade), 0.5f, h + 0.5f, false });
    g.fillRoundedRectangle (body, 5.0f);

    // The toggled state wins over hover here, so hovering a lit button leaves its outline colour
    // alone.
    const auto outline = on ? accentCyanColour : (shouldDrawButtonAsHighlighted ? outlineHotColour : outlineColour);
    g.setColour (outline.withMultipliedAlpha (enabled ? 0.92f : 0.42f));
    g.drawRoundedRectangle (body, 5.0f, on ? 1.25f : 1.0f);

    if (on && enabled)
    {
        // The lit bar along the inside left edge of a toggled button.
        g.setColour (highlightColour.withAlpha ((juce::uint8)0xc7));
        // The bar shrinks away on tiny buttons instead of spilling out: a button 12 wide has w =
        // 11 and gets a bar 1 wide, and at 11 or less the width is zero.
        g.fillRoundedRectangle ({ 5.5f, 5.5f, std::min (3.0f, std::max (0.0f, w - 10.0f)), std::max (0.0f, h - 10.0f) },
                                1.5f);
    }
}

void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                      juce::ComboBox& box)
{
    const auto enabled = box.isEnabled();
    const auto fade = enabled ? 1.0f : 0.4f;
    // The box itself, not its label: the label covers most of it.
    const auto hot = box.isMouseOverOrDragging() || isButtonDown;
    const auto w = (float)width, h = (float)height;
    const juce::Rectangle<float> body (0.5f, 0.5f, w - 1.0f, h - 1.0f);

    g.setGradientFill ({ (hot ? panelLightColour : panelColour).withMultipliedAlpha (fade), 0.5f, 0.5f,
                         backgroundColour.withMultipliedAlpha (fade), w - 0.5f, h - 0.5f, false });
    g.fillRoundedRectangle (body, 5.0f);

    g.setColour ((hot ? outlineHotColour : outlineColour).withMultipliedAlpha (fade));
    g.drawRoundedRectangle (body, 5.0f, hot && enabled ? 1.25f : 1.0f);

    // The arrow is 7 wide and 5 tall, centred vertically: in a box 24 high it runs from 9.5 down
    // to 14.5. It is placed from the right edge, so it keeps its distance whatever the box's
    // width.
    const auto top = (h - 5.0f) / 2.0f;
    juce::Path arrow;
    arrow.startNewSubPath (w - 16.5f, top);
    arrow.lineTo (w - 13.0f, top + 5.0f);
    arrow.lineTo (w - 9.5f, top);
    g.setColour ((hot ? highlightColour : textDimColour).withMultipliedAlpha (fade));
    g.strokePath (arrow, roundStroke (1.5f));
}

// The label spans x = 6 to width - 18, while the arrow in drawComboBox starts at width - 16.5 and
// its stroke reaches 0.75 further left. Moving one means checking the other.
void CustomLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Centred, and clear of the arrow on the right.
    label.setBounds (6, 1, box.getWidth() - 24, box.getHeight() - 2);
    label.setFont (juce::Font (11.0f, juce::Font::bold));
    label.setJustificationType (juce::Justification::centred);
}

void CustomLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    // Only the plain horizontal style is drawn here; vertical, bar and multi-thumb sliders go to
    // the base class with their arguments unchanged.
    if (style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto trackX = (float)x + 3.0f;
    const auto trackW = (float)std::max (0, width - 6);
    const auto centreY = (float)y + 3.0f + (float)std::max (0, height - 6) / 2.0f;
    const auto enabled = slider.isEnabled();
    const auto fade = enabled ? 1.0f : 0.38f;
    const auto hot = slider.isMouseOverOrDragging();

    g.setColour (backgroundColour.withAlpha ((juce::uint8)0xeb));
    g.fillRoundedRectangle (trackX, centreY - 3.5f, trackW, 7.0f, 3.5f);

    // sliderPos is a pixel position, not a proportion, and may lie outside the inset track. With x
    // = 0 and width = 100 the track runs from 3 to 97, so a position of 100 is drawn at 97.
    const auto fillEnd = juce::jlimit (trackX, trackX + trackW, sliderPos);
    const auto fillW = std::max (0.0f, fillEnd - trackX);
    // The gradient spans the filled part, not the whole track, so the end at the thumb is fully
    // cyan at any value.
    g.setGradientFill ({ accentColour.withMultipliedAlpha (fade), trackX, centreY,
                         accentCyanColour.withMultipliedAlpha (fade), trackX + fillW, centreY, false });
    g.fillRoundedRectangle (trackX, centreY - 3.5f, fillW, 7.0f, 3.5f);

    g.setColour ((hot ? outlineHotColour : outlineColour).withMultipliedAlpha (fade));
    g.drawRoundedRectangle (trackX - 0.5f, centreY - 4.0f, std::max (0.0f, trackW + 1.0f), 8.0f, 3.5f,
                            hot && enabled ? 1.3f : 1.0f);

    // The thumb is 12 by 20, centred on the clamped end of the fill, and is painted after the
    // track so that it covers the join.
    g.setGradientFill ({ highlightColour.withMultipliedAlpha (fade), fillEnd, centreY - 10.0f,
                         accentColour.withMultipliedAlpha (fade), fillEnd, centreY + 10.0f, false });
    g.fillRoundedRectangle (fillEnd - 6.0f, centreY - 10.0f, 12.0f, 20.0f, 4.0f);

    // A faint inner rim, half a pixel inside the thumb's edge; the alpha comes to 46 when enabled
    // and 15 when disabled.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8)juce::roundToInt (255.0f * (enabled ? 0.18f : 0.06f))));
    g.drawRoundedRectangle (fillEnd - 5.5f, centreY - 9.5f, 11.0f, 19.0f, 4.0f, 1.0f);
}

void CustomLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                          juce::Slider& slider)
{
    // Body, arcs, pointer and text all take their positions from this one geometry, so they stay
    // aligned at any size.
    const auto knob = KnobGeometry::forArea (x, y, width, height);
    const auto down = slider.isMouseButtonDown();
    const auto arcThickness = down ? 4.0f : 3.0f;

    // Skewed parameters can ask to be drawn by their value rather than the slider's proportion.
    auto t = juce::jlimit (0.0f, 1.0f, sliderPosProportional);
    const auto& properties = slider.getProperties();
    // The slider opts in through its named properties. Start and end default to the slider's own
    // range; setting them maps the drawing to another range without touching the slider's value or
    // its drag behaviour.
    if ((bool)properties.getWithDefault ("linearVisualMapping", false))
    {
        const auto start = (float)(double)properties.getWithDefault ("linearVisualStart", slider.getMinimum());
        const auto end = (float)(double)properties.getWithDefault ("linearVisualEnd", slider.getMaximum());
        t = KnobGeometry::linearProportion ((float)slider.getValue(), start, end);
    }
    // One angle serves both the end of the value arc and the pointer, so the two cannot disagree.
    const auto angle = KnobGeometry::angleFor (t, rotaryStartAngle, rotaryEndAngle);

    const auto enabled = slider.isEnabled();
    const auto fade = enabled ? 1.0f : 0.36f;
    const auto hot = slider.isMouseOverOrDragging();
    auto glowColour = accentCyanColour.interpolatedWith (accentColour, 0.25f);
    if (hot && enabled)
        glowColour = glowColour.brighter (0.18f);

    const auto cx = knob.centre.x, cy = knob.centre.y;
    const auto radius = knob.radius;

    g.setGradientFill ({ panelLightColour.withMultipliedAlpha (fade), cx - 0.35f * radius, cy - 0.45f * radius,
                         panelColour.withMultipliedAlpha (fade), cx + 0.45f * radius, cy + 0.55f * radius, false });
    g.fillEllipse (knob.body);
    g.setColour ((hot ? outlineHotColour : outlineColour).withMultipliedAlpha (fade));
    g.drawEllipse (knob.body, hot && enabled ? 1.4f : 1.0f);

    // The track covers the whole rotary range and goes down first; the value arc then paints over
    // its beginning.
    juce::Path track;
    track.addCentredArc (cx, cy, knob.arcRadius, knob.arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (trackColour.withMultipliedAlpha (enabled ? 0.92f : 0.45f));
    g.strokePath (track, roundStroke (arcThickness));

    juce::Path valueArc;
    valueArc.addCentredArc (cx, cy, knob.arcRadius, knob.arcRadius, 0.0f, rotaryStartAngle, angle, true);

    // The glow is the same arc stroked 5 wider, 9 against 4 while pressed, so 2.5 shows on either
    // side. It has to come before the arc itself, or it would tint it.
    if (down && enabled)
    {
        g.setColour (glowColour.withAlpha ((juce::uint8)0x2e));
        g.strokePath (valueArc, roundStroke (arcThickness + 5.0f));
    }

    // The far end of the arc turns from blue towards cyan as the value rises.
    const auto arcStart = knob.pointOnArc (rotaryStartAngle);
    const auto arcEnd = knob.pointOnArc (angle);
    const auto startColour = accentColour.withMultipliedAlpha (fade);
    // The colour follows t, so with linear mapping it matches the drawn angle: at t = 0.5 the far
    // end is halfway between the two colours.
    const auto endColour = accentColour.interpolatedWith (accentCyanColour, t).withMultipliedAlpha (fade);
    if (arcStart == arcEnd)
        g.setColour (endColour); // a gradient needs two distinct points
    else
        g.setGradientFill ({ startColour, arcStart, endColour, arcEnd, false });
    g.strokePath (valueArc, roundStroke (arcThickness));

    // The pointer is built upright around the origin, then rotated, then moved to the centre;
    // moving it first would swing it around the component's corner. Angle zero points straight up
    // and grows clockwise, as it does for addCentredArc.
    juce::Path pointer;
    pointer.addRoundedRectangle (-1.0f, knob.pointer.top, 2.0f, knob.pointer.length, 1.0f);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.setColour (enabled ? highlightColour.withMultipliedAlpha (0.9f) : disabledColour.withMultipliedAlpha (0.4f));
    g.fillPath (pointer);

    if ((bool)properties.getWithDefault ("drawValueInKnob", false))
    {
        // Leaves a margin of 12 on each side: a body 60 wide gives a text square of 36, and one
        // under 24 gives an empty square rather than a negative size.
        const auto inset = juce::roundToInt (knob.body.getWidth()) - 24;
        g.setColour (enabled ? textColour : disabledColour.withMultipliedAlpha (0.62f));
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        // Goes through the slider's own conversion, so the text has the same format as its text
        // box, and is painted last to stay above the pointer.
        g.drawFittedText (slider.getTextFromValue (slider.getValue()),
                          { juce::roundToInt (knob.body.getX()) + 12, juce::roundToInt (knob.body.getY()) + 12,
                            std::max (0, inset), std::max (0, inset) },
                          juce::Justification::centred, 1);
    }
}

std::unique_ptr<juce::LowLevelGraphicsContext>
CustomLookAndFeel::createGraphicsContext (const juce::Image& imageToRenderOn, juce::Point<int> origin,
                                          const juce::RectangleList<int>& initialClip)
{
    // LayerCache::drawDevicePixels looks for this type with a dynamic_cast to copy opaque layers
    // row by row. With another renderer it falls back to the framework's image drawing, so the
    // picture still appears.
    return std::make_unique<DirectCopyRenderer> (imageToRenderOn, origin, initialClip);
}

juce::Label* CustomLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class creates and configures the label, and the slider takes ownership of it. The
    // settings below must follow that call, since they replace the colours it took from the
    // slider.
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setJustificationType (juce::Justification::centred);
    label->setFont (juce::Font (13.0f, juce::Font::bold));
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::textColourId, textColour);
    return label;
}

void drawPanelBackground (juce::Graphics& g, juce::Rectangle<float> bounds, bool highlighted)
{
    using LF = CustomLookAndFeel;
    juce::ColourGradient gradient (highlighted ? LF::panelHotColour : LF::panelLightColour, bounds.getTopLeft(),
                                   LF::panelColour, bounds.getBottomRight(), false);
    // The end colour is already reached at 55 % of the diagonal, so the lighter tint stays near
    // the top left corner and the rest of the panel is flat.
    gradient.addColour (0.55, LF::panelColour);
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (bounds, 8.0f);

    g.setColour (highlighted ? LF::outlineHotColour : LF::outlineColour);
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, std::max (0.0f, bounds.getWidth() - 1.0f),
                            std::max (0.0f, bounds.getHeight() - 1.0f), 8.0f, 1.0f);
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's visual language: one palette, and the drawing of buttons, combo boxes, horizontal
// sliders and knobs. Installed on the editor, so every child draws through it.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();

    inline static const juce::Colour backgroundColour { 0xff0f1116 };
    inline static const juce::Colour panelColour { 0xff171a21 };
    inline static const juce::Colour panelLightColour { 0xff20242d };
    inline static const juce::Colour outlineColour { 0xff2a303a };
    inline static const juce::Colour outlineHotColour { 0xff3b4654 };
    inline static const juce::Colour trackColour { 0xff252c36 };
    inline static const juce::Colour accentColour { 0xff2b7cff };
    inline static const juce::Colour accentCyanColour { 0xff38d8ff };
    inline static const juce::Colour highlightColour { 0xff74e7ff };
    inline static const juce::Colour textColour { 0xffe7ebf2 };
    inline static const juce::Colour textDimColour { 0xffa2aab8 };
    inline static const juce::Colour disabledColour { 0xff3f4652 };

    // Used by the panels as literals beside the palette.
    inline static const juce::Colour mutedTextColour { 0xff687282 };
    inline static const juce::Colour panelHotColour { 0xff262c36 };
    inline static const juce::Colour epicGlowColour { 0xffff5c7a };

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& buttonColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    // The window paints through the look and feel of its top-level component: with this one, an
    // opaque picture on whole pixels (the visualiser's frame, cached layers) is copied into the
    // window's image row by row instead of pixel by pixel (DirectCopyRenderer).
    std::unique_ptr<juce::LowLevelGraphicsContext>
    createGraphicsContext (const juce::Image& imageToRenderOn, juce::Point<int> origin,
                           const juce::RectangleList<int>& initialClip) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};

// The rounded gradient card behind the preset bar, the section panels and the visualiser.
void drawPanelBackground (juce::Graphics&, juce::Rectangle<float> bounds, bool highlighted);

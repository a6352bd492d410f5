#pragma once

#include <juce_graphics/juce_graphics.h>

// The visualiser's colours: literal values (it does not ask the look and feel) and the blends
// that follow the smoothed Epic Engine amount.
struct VisualizerColours
{
    inline static const juce::Colour cyan { 0xff38d8ff };
    inline static const juce::Colour blue { 0xff2b7cff };
    inline static const juce::Colour hotPink { 0xffff5c7a };
    inline static const juce::Colour statusGrey { 0xffa2aab8 };
    inline static const juce::Colour captionGrey { 0xff687282 };
    inline static const juce::Colour shadow { 0xff090b10 };
    inline static const juce::Colour transparentBlack { 0x00000000 };

    // `colour` with its alpha set from `alpha`: 0 at or below 0, opaque at or above 1. The level
    // drives several alphas past 1 on loud material, which withAlpha alone would assert on.
    static juce::Colour at (juce::Colour colour, float alpha) noexcept;

    // A light shaft's colour: `sway` in [-1, 1] moves it between cyan and blue.
    static juce::Colour shaft (float sway, float epic) noexcept;

    static VisualizerColours forEpic (float epic) noexcept;

    juce::Colour wave, border, leftFigure, rightFigure;
};

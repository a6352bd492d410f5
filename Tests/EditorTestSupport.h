#pragma once

// Small helpers for tests of editor components: finding children, setting parameters in real
// units and drawing a component headless over an opaque background.
#include "Core/NimbaraAudioProcessor.h"
#include "Editor/Controls/ParameterKnob.h"
#include "Editor/LookAndFeel/CustomLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace EditorTest
{
template <typename Type>
std::vector<Type*> findAll (juce::Component& parent)
{
    std::vector<Type*> found;
    for (auto* child : parent.getChildren())
    {
        if (auto* wanted = dynamic_cast<Type*> (child))
            found.push_back (wanted);
        const auto deeper = findAll<Type> (*child);
        found.insert (found.end(), deeper.begin(), deeper.end());
    }
    return found;
}

inline ParameterKnob* findKnob (juce::Component& parent, const juce::String& caption)
{
    for (auto* knob : findAll<ParameterKnob> (parent))
        if (knob->nameLabel.getText() == caption)
            return knob;
    return nullptr;
}

inline void setReal (NimbaraAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float getReal (NimbaraAudioProcessor& processor, const char* id)
{
    const auto* parameter = processor.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// Whether the framework reached an X server, so windows can go on the desktop. The suite is given
// a DISPLAY no server answers unless it runs under an X server of its own.
inline bool hasDesktop() { return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr; }

// Installs the editor's look and feel on a component for the life of the object.
struct ScopedLook
{
    explicit ScopedLook (juce::Component& c) : component (c) { component.setLookAndFeel (&lookAndFeel); }
    ~ScopedLook() { component.setLookAndFeel (nullptr); }

    CustomLookAndFeel lookAndFeel;
    juce::Component& component;
};

// The component and its children over the editor's background colour, so pixels compare without
// premultiplied alpha getting in the way.
inline juce::Image draw (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (CustomLookAndFeel::backgroundColour);
    component.paintEntireComponent (g, false);
    return image;
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}
} // namespace EditorTest

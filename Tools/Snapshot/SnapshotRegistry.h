#pragma once

#include "Core/NimbaraAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

// What nimbara-snapshot can draw, by name. Each factory builds its component for the processor;
// the component keeps its own size unless the command line gives one.
namespace SnapshotRegistry
{
using Factory = std::function<std::unique_ptr<juce::Component> (NimbaraAudioProcessor&)>;

const std::map<juce::String, Factory>& entries();
juce::StringArray names();

// Sets a freshly made component's size inside a one-line entry.
template <typename ComponentType>
std::unique_ptr<juce::Component> sized (std::unique_ptr<ComponentType> component, int width, int height)
{
    component->setSize (width, height);
    return component;
}
} // namespace SnapshotRegistry

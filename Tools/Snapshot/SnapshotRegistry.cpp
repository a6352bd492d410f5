#include "SnapshotRegistry.h"

#include "LookAndFeelDemoComponent.h"

#include "Editor/ReverbVisualizerComponent.h"

const std::map<juce::String, SnapshotRegistry::Factory>& SnapshotRegistry::entries()
{
    using P = NimbaraAudioProcessor;
    static const std::map<juce::String, Factory> registry {
        { "editor", [] (P& p) { return std::unique_ptr<juce::Component> (p.createEditor()); } },
        { "lookandfeel-demo", [] (P& p) { return sized (std::make_unique<LookAndFeelDemoComponent> (p), 200, 190); } },
        { "visualizer", [] (P& p) { return sized (std::make_unique<ReverbVisualizerComponent> (p), 556, 430); } },
    };
    return registry;
}

juce::StringArray SnapshotRegistry::names()
{
    juce::StringArray result;
    for (const auto& entry : entries())
        result.add (entry.first);
    return result;
}

#include "SnapshotRegistry.h"

#include "LookAndFeelDemoComponent.h"

#include "Core/ParameterIds.h"
#include "Editor/PresetBarComponent.h"

namespace
{
// Connected as the editor connects it (BYPASS bound, banks listed, nothing loaded), and ticked
// once so UNDO and REDO show what the undo history allows.
std::unique_ptr<PresetBarComponent> presetBarFor (NimbaraAudioProcessor& processor)
{
    auto bar = std::make_unique<PresetBarComponent>();
    bar->attachBypass (processor.parameters, ParameterIds::bypass);
    bar->setProcessor (processor);
    bar->tick();
    return bar;
}
} // namespace

const std::map<juce::String, SnapshotRegistry::Factory>& SnapshotRegistry::entries()
{
    using P = NimbaraAudioProcessor;
    static const std::map<juce::String, Factory> registry {
        { "editor", [] (P& p) { return std::unique_ptr<juce::Component> (p.createEditor()); } },
        { "lookandfeel-demo", [] (P& p) { return sized (std::make_unique<LookAndFeelDemoComponent> (p), 200, 190); } },
        { "presetbar", [] (P& p) { return sized (presetBarFor (p), 1088, 48); } },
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

/*
 * Keeps the table of everything the snapshot tool can draw, each name paired with a factory that
 * builds the component for a given processor. names() derives its list from the same table, so an
 * entry added there shows up in --list and is accepted on the command line without further
 * changes. The helpers above the table do the set-up that takes more than a constructor call. The
 * tool applies its settings to the processor before it calls a factory, so components are built on
 * the final values.
 */
#include "SnapshotRegistry.h"

#include "LookAndFeelDemoComponent.h"

#include "Core/ParameterIds.h"
#include "Editor/Controls/LevelMeterComponent.h"
#include "Editor/Controls/ParameterKnob.h"
#include "Editor/Panels/DampFilterPanelComponent.h"
#include "Editor/Panels/EpicPanelComponent.h"
#include "Editor/Panels/SectionPanelComponent.h"
#include "Editor/Panels/SpacePanelComponent.h"
#include "Editor/PresetBar/PresetBarComponent.h"
#include "Editor/Visualizer/ReverbVisualizerComponent.h"

namespace
{
// Serves both knob entries, which differ only in the caption and the parameter ID they pass.
std::unique_ptr<ParameterKnob> knobFor (NimbaraAudioProcessor& p, const char* caption, const char* id)
{
    auto knob = std::make_unique<ParameterKnob> (caption, "s", 2);
    knob->attachToParameter (p.parameters, id);
    return knob;
}

// The output meter, as the epic panel shows it (--level sets what it reads).
std::unique_ptr<LevelMeterComponent> meterFor (NimbaraAudioProcessor& p)
{
    // The level is read anew at each call of the lambda, not once at construction. The lambda
    // holds a reference to p, so the processor has to outlive the meter.
    return std::make_unique<LevelMeterComponent> ("OUT", [&p] { return p.outputLevel.load(); });
}

std::unique_ptr<SectionPanelComponent> sectionFor (const char* title, const char* subtitle)
{
    auto section = std::make_unique<SectionPanelComponent> (title);
    section->setSubtitle (subtitle);
    return section;
}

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
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The two numbers in an entry are its default width and height, which --size replaces:
    // "knob" is 93 x 136, or a picture of 186 x 272 at scale 2. The editor is given no size here,
    // and the unique_ptr takes ownership of the raw pointer that createEditor returns.
    static const std::map<juce::String, Factory> registry {
        { "editor", [] (P& p) { return std::unique_ptr<juce::Component> (p.createEditor()); } },
        { "damp", [] (P& p) { return sized (std::make_unique<DampFilterPanelComponent> (p.parameters), 250, 430); } },
        { "epic", [] (P& p) { return sized (std::make_unique<EpicPanelComponent> (p.parameters, p), 1088, 150); } },
        { "knob", [] (P& p) { return sized (knobFor (p, "DECAY", "decaySec"), 93, 136); } },
        { "knob-unbound", [] (P& p) { return sized (knobFor (p, "UNBOUND", "noSuchParameter"), 93, 136); } },
        { "lookandfeel-demo", [] (P& p) { return sized (std::make_unique<LookAndFeelDemoComponent> (p), 200, 190); } },
        { "meter", [] (P& p) { return sized (meterFor (p), 210, 14); } },
        { "presetbar", [] (P& p) { return sized (presetBarFor (p), 1088, 48); } },
        { "section", [] (P&) { return sized (sectionFor ("SPACE", "TIME & SIZE"), 250, 120); } },
        { "space", [] (P& p) { return sized (std::make_unique<SpacePanelComponent> (p.parameters), 250, 430); } },
        { "visualizer", [] (P& p) { return sized (std::make_unique<ReverbVisualizerComponent> (p), 556, 430); } },
    };
    return registry;
}

juce::StringArray SnapshotRegistry::names()
{
    juce::StringArray result;
    // A std::map is walked in key order, so the names come out sorted whatever their order in the
    // table: damp, editor, epic, although editor is written first.
    for (const auto& entry : entries())
        result.add (entry.first);
    return result;
}

// nimbara-snapshot: draws a part of the editor into a PNG with the software renderer, no display.
#include "OfflineRenderer.h"
#include "OutputFile.h"
#include "PngFile.h"
#include "RenderOptions.h"
#include "SnapshotOptions.h"
#include "SnapshotRegistry.h"
#include "ToolMain.h"

#include "Editor/LookAndFeel/CustomLookAndFeel.h"
#include "Editor/Visualizer/ReverbVisualizerComponent.h"

#include <cmath>
#include <iostream>
#include <optional>

namespace
{
// A bank folder of our own for the life of the run, so drawing never writes the user's banks.
struct ThrowAwayFolder
{
    ThrowAwayFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("nimbara-snapshot-banks", {}, false))
    {
        if (! folder.createDirectory())
            throw std::runtime_error (("cannot create " + folder.getFullPathName()).toStdString());
    }
    ~ThrowAwayFolder() { folder.deleteRecursively(); }

    const juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (ThrowAwayFolder)
};

// Components drawn on their own (not inside the editor) still get the editor's look, and the
// look and feel's typeface choice applies, since fonts are looked up through the default one.
struct DefaultLookAndFeel
{
    DefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    ~DefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    CustomLookAndFeel lookAndFeel;
    JUCE_DECLARE_NON_COPYABLE (DefaultLookAndFeel)
};

void applySettings (OfflineRenderer& renderer, const SnapshotOptions& options)
{
    if (options.stateFile != juce::File())
        renderer.loadStateFile (options.stateFile);
    for (const auto& [id, value] : options.settings)
        renderer.setParameter (id, value);

    // One block through the processor publishes the settings in its snapshot, which the
    // background and the visualiser read; then the meters get the level asked for.
    const juce::AudioBuffer<float> silence (2, 512);
    renderer.render (silence, 48000.0, 512, 0.0);
    auto& processor = renderer.getProcessor();
    processor.inputLevel.store (options.level);
    processor.wetLevel.store (options.level);
    processor.outputLevel.store (options.level);
}

// No message loop runs here, so timers never fire: advance every animated part of the drawn
// component (the editor's visualiser included) by hand.
void advance (juce::Component& component, int ticks)
{
    if (auto* visualiser = dynamic_cast<ReverbVisualizerComponent*> (&component))
        for (int i = 0; i < ticks; ++i)
            visualiser->tick();
    for (auto* child : component.getChildren())
        advance (*child, ticks);
}

// The picture's size: the component's scaled, halves rounded up so no edge is lost.
int scaled (int size, double scale) { return juce::jmax (1, (int)std::lround (size * scale)); }

juce::Image draw (juce::Component& component, double scale)
{
    juce::Image image (juce::Image::ARGB, scaled (component.getWidth(), scale), scaled (component.getHeight(), scale), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float)scale));
    component.paintEntireComponent (g, false);
    return image;
}

int run (const juce::StringArray& args)
{
    const auto options = SnapshotOptions::parse (args, SnapshotRegistry::names());

    if (options.help)
    {
        std::cout << SnapshotOptions::usage();
        return 0;
    }
    if (options.list)
    {
        std::cout << SnapshotRegistry::names().joinIntoString ("\n") << "\n";
        return 0;
    }

    OutputFile::checkWritable (options.output);

    const DefaultLookAndFeel lookAndFeel;
    std::optional<ThrowAwayFolder> banks;
    if (! options.userBanks)
        banks.emplace();
    OfflineRenderer renderer = options.userBanks ? OfflineRenderer() : OfflineRenderer (banks->folder);
    applySettings (renderer, options);

    const auto component = SnapshotRegistry::entries().at (options.name) (renderer.getProcessor());
    jassert (component != nullptr);
    if (options.width > 0)
        component->setSize (options.width, options.height);
    if (component->getBounds().isEmpty())
        throw UsageError ((options.name + " has no size of its own: give --size WxH").toStdString());

    advance (*component, options.ticks);

    PngFile::write (options.output, draw (*component, options.scale));
    std::cout << "wrote " << options.output.getFullPathName() << " (" << options.name << ", "
              << scaled (component->getWidth(), options.scale) << " x " << scaled (component->getHeight(), options.scale)
              << ")\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[]) { return runTool ("nimbara-snapshot", argc, argv, run); }

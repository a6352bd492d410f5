// nimbara-monkey: a monkey test of the editor. Loads a built Nimbara.vst3 as a host does, runs
// audio and host automation, opens the editor in a real window and drives it for a while with
// random input injected through the X server (XTest), then checks what must hold afterwards: the
// program did not crash, every bank file still parses, the factory bank is unchanged and no window
// is left behind. The same seed replays the same sequence of actions.
//
// Usage: nimbara-monkey MODULE.vst3 [--seconds S] [--seed N] [--trace]
// Needs an X display with a window manager, a scratch HOME (the bank folder lives under it) and a
// scratch working folder (the import chooser opens there; bank files to import are put in it).
#include "BankFolderCheck.h"
#include "Monkey.h"
#include "MonkeyHost.h"
#include "XInputDriver.h"

#include <iostream>

namespace
{
struct Options
{
    juce::File module;
    double seconds = 30.0;
    std::uint32_t seed = 1;
    bool trace = false;
};

Options parse (const juce::StringArray& args)
{
    Options options;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto next = [&] {
            if (i + 1 >= args.size())
                throw std::runtime_error ((arg + " needs a value").toStdString());
            return args[++i];
        };
        if (arg == "--seconds")
            options.seconds = next().getDoubleValue();
        else if (arg == "--seed")
            options.seed = (std::uint32_t)next().getLargeIntValue();
        else if (arg == "--trace")
            options.trace = true;
        else if (arg.startsWith ("--"))
            throw std::runtime_error (("unknown option " + arg).toStdString());
        else
            options.module = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
    }
    if (! options.module.exists() || options.seconds <= 0.0)
        throw std::runtime_error ("usage: nimbara-monkey MODULE.vst3 [--seconds S] [--seed N] [--trace]");
    return options;
}

// Banks for the import chooser to offer, beside the exported ones: odd but well-formed documents.
void writeImportableBanks (const juce::File& folder, const juce::File& factoryBank)
{
    factoryBank.copyFileTo (folder.getChildFile ("Copied.nmbk"));
    folder.getChildFile ("Empty.nmbk").replaceWithText ("<?xml version=\"1.0\"?>\n<NimbaraBank name=\"Empty\"/>\n");
    folder.getChildFile ("Odd.nmbk")
        .replaceWithText ("<?xml version=\"1.0\"?>\n<nimbarabank name=\"Elsewhere\">\n"
                          "  <Preset name=\"\"><Parameters><PARAM id=\"decaySec\" value=\"12.0\"/></Parameters></Preset>\n"
                          "  <Preset name=\"Twice\"/>\n"
                          "  <Preset name=\"Twice\"><Parameters><PARAM id=\"mode\" value=\"2.0\"/>"
                          "<PARAM id=\"nothing\" value=\"1.0\"/><PARAM id=\"size\"/></Parameters></Preset>\n"
                          "  <Other/>\n"
                          "  <Preset><Parameters><PARAM id=\"wetDry\" value=\"nan\"/></Parameters></Preset>\n"
                          "</nimbarabank>\n");
}

int run (const Options& options)
{
    std::cout << "monkey: seed " << options.seed << ", " << options.seconds << " s" << std::endl;

    XInputDriver input;
    const auto bankFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                .getChildFile ("Orlith/Kestrune Series/Nimbara");
    // The export chooser suggests a file in the documents folder.
    juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).createDirectory();

    std::vector<std::string> problems;
    std::string reached;
    int steps = 0, banks = 0;
    std::int64_t blocks = 0, changes = 0;
    {
        MonkeyHost host (options.module, options.seed ^ 0x9e3779b9u);
        const BankFolderCheck check (bankFolder); // the plug-in made the factory bank when it loaded
        writeImportableBanks (juce::File::getCurrentWorkingDirectory(), bankFolder.getChildFile ("Factory.nmbk"));

        Monkey monkey (host, input, options.seed, options.trace);
        const auto end = juce::Time::getMillisecondCounterHiRes() + options.seconds * 1000.0;
        while (juce::Time::getMillisecondCounterHiRes() < end)
            monkey.step();

        monkey.closeEditorAndCheck ("at the end");
        problems = monkey.problems();
        for (const auto& [title, count] : monkey.windowsSeen())
            reached += " \"" + title + "\" " + std::to_string (count);
        steps = monkey.stepsTaken();
        blocks = host.blocksProcessed();
        changes = host.automatedChanges();

        for (const auto& problem : check.problems())
            problems.push_back (problem.toStdString());
        banks = check.banksChecked();
    }

    std::cout << "monkey: " << steps << " steps, " << blocks << " audio blocks, " << changes << " automated changes, "
              << banks << " bank files checked" << std::endl;
    std::cout << "monkey: windows besides the editor:" << (reached.empty() ? " none" : reached) << std::endl;
    if (blocks == 0)
        problems.push_back ("no audio was processed");

    for (const auto& problem : problems)
        std::cout << "monkey: FAILED: " << problem << std::endl;
    if (! problems.empty())
        std::cout << "monkey: reproduce with --seed " << options.seed << std::endl;
    return problems.empty() ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    try
    {
        juce::StringArray args;
        for (int i = 1; i < argc; ++i)
            args.add (argv[i]);
        return run (parse (args));
    }
    catch (const std::exception& e)
    {
        std::cerr << "nimbara-monkey: " << e.what() << "\n";
        return 2;
    }
}

/*
 * Runs a tool's function inside a JUCE session and turns the way it ends into the process's exit
 * status.
 */
#include "ToolMain.h"

#include "RenderOptions.h"

#include <juce_events/juce_events.h>

#include <exception>
#include <iostream>

int runTool (const char* toolName, int argc, char* argv[], const std::function<int (const juce::StringArray&)>& run)
{
    // Declared outside the try block, so whatever run creates is destroyed before JUCE shuts down,
    // even after an exception.
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // UsageError derives from std::exception, so its handler has to stay first, or bad usage would
    // return 1.
    try
    {
        return run (args);
    }
    catch (const UsageError& e)
    {
        std::cerr << toolName << ": " << e.what() << "\n";
        return 2;
    }
    catch (const std::exception& e)
    {
        std::cerr << toolName << ": " << e.what() << "\n";
        return 1;
    }
}

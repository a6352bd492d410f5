#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <utility>
#include <vector>

// Bad input from the command line: reported as one line, exit status 2, nothing written.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct RenderOptions
{
    juce::File input, output;
    juce::File stateFile;
    juce::String preset; // "BANK/PRESET"
    juce::File demoFolder;
    juce::File impulsePicture;                             // --ir: analyse the impulse response, draw it here
    juce::File impulseWav;                                 // --ir-wav: write the impulse response here
    std::vector<std::pair<juce::String, double>> settings; // --set ID=VALUE, in order
    int blockSize = 512;
    double tailSeconds = 0.0;
    bool listParams = false, listPresets = false, printState = false, help = false;

    // Throws UsageError for anything malformed.
    static RenderOptions parse (const juce::StringArray& args);
    static juce::String usage();

    // --ir or --ir-wav: the impulse response is rendered instead of an input file.
    bool rendersImpulse() const { return impulsePicture != juce::File() || impulseWav != juce::File(); }

    // Shared with the other tools, so every one reads numbers and --set alike. Both throw
    // UsageError; `what` names the number in the message.
    static double parseNumber (const juce::String& text, const juce::String& what);
    static std::pair<juce::String, double> parseSetting (const juce::String& assignment); // "ID=VALUE"
};

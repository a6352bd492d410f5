#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

struct SnapshotOptions
{
    // Frames of 33 ms: enough for the visualiser's smoothing to settle within 0.001 % of its
    // targets, so a picture shows the settings rather than the glide towards them.
    static constexpr int defaultTicks = 100;

    juce::String name; // registry entry to draw
    juce::File output; // the PNG
    juce::File stateFile;
    std::vector<std::pair<juce::String, double>> settings; // --set ID=VALUE, in order
    int width = 0, height = 0;                             // 0: the component's own size
    double scale = 1.0;                                    // picture pixels per component pixel
    float level = 0.0f;                                    // linear peak published to the meters
    int ticks = defaultTicks;                              // animation frames advanced before drawing
    bool userBanks = false;                                // use the user's bank folder instead of a throw-away one
    bool list = false, help = false;

    // Throws UsageError for anything malformed. `knownNames` are the registry's entries.
    static SnapshotOptions parse (const juce::StringArray& args, const juce::StringArray& knownNames);
    static juce::String usage();
};

#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The frame of a command-line tool's main: the framework initialised, the arguments as strings,
// and a failure turned into one line on standard error: status 2 for bad usage (UsageError),
// 1 for anything else.
int runTool (const char* toolName, int argc, char* argv[], const std::function<int (const juce::StringArray&)>& run);

#pragma once

#include <juce_core/juce_core.h>

// Points the home folder (and with it the user's configuration folder, where the plug-in keeps
// its banks) at a fresh temporary folder for the life of the object, so tests, fuzzers and hosted
// modules never touch the real one. The name is random because ctest runs test processes side by
// side; the folder is removed at the end unless `keep` is asked for (a fuzzer that ends the
// process with exit() never reaches the destructor anyway).
class ScratchHome
{
public:
    explicit ScratchHome (const juce::String& prefix = "nimbara-tests");
    ~ScratchHome();

    const juce::File folder;

private:
    JUCE_DECLARE_NON_COPYABLE (ScratchHome)
};

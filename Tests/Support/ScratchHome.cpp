#include "ScratchHome.h"

#include <cstdlib>

ScratchHome::ScratchHome (const juce::String& prefix)
    : folder (
        juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getNonexistentChildFile (prefix + "-" + juce::String::toHexString (juce::Random().nextInt64()), "", false))
{
    folder.createDirectory();

    // JUCE 7.0.5 ignores XDG_CONFIG_HOME and takes the application-data folder as ~/.config, so
    // the home folder itself has to move.
    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
}

ScratchHome::~ScratchHome() { folder.deleteRecursively(); }

#include "TestSupport.h"
#include "XLibraryPin.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    pinXLibrary();
    testing::InitGoogleTest (&argc, argv);

    // Bank files and every other user file stay inside a throw-away folder.
    const ScratchHome home;
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdlib>

#if JUCE_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

// Points the user's configuration folder (where the plug-in keeps its banks) at a fresh temporary
// folder for the life of the object, so tests never touch the real one. The name is random because
// ctest runs test processes side by side, and each removes its folder at the end.
class TemporaryConfigFolder
{
public:
    TemporaryConfigFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("nimbara-tests-" + juce::String::toHexString (juce::Random().nextInt64()),
                                                "", false))
    {
        folder.createDirectory();

        // JUCE 7.0.5 ignores XDG_CONFIG_HOME and takes the application-data folder as ~/.config,
        // so the home folder itself has to move.
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryConfigFolder() { folder.deleteRecursively(); }

    const juce::File folder;
};

// Heap allocations made on this thread while a CountAllocations object lives.
class CountAllocations
{
public:
    CountAllocations();
    ~CountAllocations();
    long count() const noexcept;

private:
    long start;
};

#if JUCE_LINUX
// Files cannot grow beyond `limit` bytes while one of these lives, and a write beyond fails
// instead of stopping the process, so a copy or write fails part-way.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t limit)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit lowered = previous;
        lowered.rlim_cur = limit;
        setrlimit (RLIMIT_FSIZE, &lowered);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
#endif

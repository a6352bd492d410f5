#include "Presets/BankFolderLock.h"

namespace
{
std::mutex& processWideMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

BankFolderLock::BankFolderLock (const juce::File& folder)
    : threadLock (processWideMutex())
    , interProcessLock (lockNameFor (folder))
{
    interProcessLockHeld = interProcessLock.enter (timeoutMilliseconds);
}

BankFolderLock::~BankFolderLock()
{
    if (interProcessLockHeld)
        interProcessLock.exit();
}

juce::String BankFolderLock::lockNameFor (const juce::File& folder)
{
    // A plain name (it becomes a file name or a mutex name), the same for every spelling of the
    // folder that the file systems we ship for treat as one.
    const auto path = folder.getFullPathName().toLowerCase();
    return "Nimbara-banks-" + juce::String::toHexString (path.hashCode64());
}

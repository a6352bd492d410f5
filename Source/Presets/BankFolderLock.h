#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

// Held around each read-change-write of the files in one bank folder, so instances in this
// process and in other processes (two hosts, or a host and a tool) take turns instead of each
// writing back a bank that lacks the other's change. Writes replace whole files, so readers need
// no lock.
//
// Record locks between processes belong to the whole process, so threads of one process first
// take turns on a mutex of their own. If the lock between processes cannot be had within the
// time-out (a lock file that cannot be created, or another process that holds it for seconds),
// the operation goes ahead unlocked, as it would without this class, rather than fail.
class BankFolderLock
{
public:
    explicit BankFolderLock (const juce::File& folder);
    ~BankFolderLock();

    static constexpr int timeoutMilliseconds = 5000;

private:
    static juce::String lockNameFor (const juce::File& folder);

    std::lock_guard<std::mutex> threadLock;
    juce::InterProcessLock interProcessLock;
    bool interProcessLockHeld = false;

    JUCE_DECLARE_NON_COPYABLE (BankFolderLock)
};

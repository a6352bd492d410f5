#pragma once

#include "Clap/ClapAbi.h"

#include <atomic>
#include <cstdint>

// Misuse of the CLAP rules by the host, reported once per kind through the host's log, or to
// standard error when the host offers none. Nothing here allocates. Calls on the audio thread
// only record the misuse; the main thread writes it.
class ClapHostLog
{
public:
    explicit ClapHostLog (const clap_host& host) noexcept;

    // Main thread, from the plug-in's init: finds the host's log and thread-check extensions.
    void attach() noexcept;

    enum AudioThreadMisuse : uint32_t
    {
        processWhileInactive = 1u << 0,
        processWithoutStart = 1u << 1,
        processTooManyFrames = 1u << 2,
        processBadBuffers = 1u << 3,
        startWhileInactive = 1u << 4,
        startWhileProcessing = 1u << 5,
        stopWithoutStart = 1u << 6,
        resetWhileInactive = 1u << 7,
    };

    // Any thread. True the first time this kind is recorded, when the caller should ask the host
    // for a main-thread callback so it gets written.
    bool noteMisuse (AudioThreadMisuse kind) noexcept;

    // Main thread.
    void reportPending() noexcept;
    void reportMisuse (const char* message) noexcept;
    void checkMainThread (const char* call) noexcept;

private:
    void write (clap_log_severity severity, const char* text) noexcept;

    const clap_host& host;
    const clap_host_log* log = nullptr;
    const clap_host_thread_check* threadCheck = nullptr;

    std::atomic<uint32_t> misuse { 0 };
    uint32_t reportedMisuse = 0;
};

#pragma once

#include "Clap/ClapAbi.h"

#include <atomic>
#include <cstdint>

// What the plug-in tells the host about a call that went wrong: misuse of the CLAP rules by the
// host, reported once per kind, and failures inside a call. Written to the host's log, or to
// standard error when the host offers none. Nothing here allocates, so a failure caused by a lack
// of memory can still be told. Calls on the audio thread only record; the main thread writes.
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

    // Any thread. True the first time something is recorded, when the caller should ask the host
    // for a main-thread callback so it gets written. `call` must outlive the plug-in (a literal).
    bool noteMisuse (AudioThreadMisuse kind) noexcept;
    bool noteFailure (const char* call) noexcept;

    // Main thread.
    void reportPending() noexcept;
    void reportMisuse (const char* message) noexcept;
    void reportFailure (const char* call, const char* reason) noexcept;
    void checkMainThread (const char* call) noexcept;

private:
    void write (clap_log_severity severity, const char* text) noexcept;

    const clap_host& host;
    const clap_host_log* log = nullptr;
    const clap_host_thread_check* threadCheck = nullptr;

    std::atomic<uint32_t> misuse { 0 };
    uint32_t reportedMisuse = 0;
    std::atomic<const char*> failedAudioThreadCall { nullptr };
};

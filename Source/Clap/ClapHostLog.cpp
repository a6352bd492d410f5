/*
 * Splits reporting into two halves that meet in two atomics: the note calls set a bit or store a
 * name without formatting anything, and a later main-thread pass turns them into text. Misuse bits
 * stay set, with a second mask telling which were already written, while the failure slot is
 * emptied so it can be filled again. Messages are built in a stack buffer and leave through one
 * write function, which falls back to standard error until attach has found a log.
 */
#include "Clap/ClapHostLog.h"

#include <cstdio>
#include <utility>

namespace
{
// Long enough for any message of ours; longer ones are cut, never allocated for.
constexpr size_t maximumMessageLength = 512;
} // namespace

ClapHostLog::ClapHostLog (const clap_host& h) noexcept : host (h) {}

void ClapHostLog::attach() noexcept
{
    const auto extension = [this] (const char* id) -> const void* {
        return host.get_extension != nullptr ? host.get_extension (&host, id) : nullptr;
    };

    log = static_cast<const clap_host_log*> (extension (CLAP_EXT_LOG));
    threadCheck = static_cast<const clap_host_thread_check*> (extension (CLAP_EXT_THREAD_CHECK));

    // An extension whose function pointer is null counts as absent, so later code need only test
    // the struct pointer.
    if (log != nullptr && log->log == nullptr)
        log = nullptr;

    if (threadCheck != nullptr && threadCheck->is_main_thread == nullptr)
        threadCheck = nullptr;
}

bool ClapHostLog::noteMisuse (AudioThreadMisuse kind) noexcept
{
    // fetch_or returns the bits from before the call. The first startWhileProcessing (32) sees 0
    // and gives true; a repeat sees 32 and gives false.
    return (misuse.fetch_or ((uint32_t)kind) & (uint32_t)kind) == 0;
}

bool ClapHostLog::noteFailure (const char* call) noexcept
{
    const char* none = nullptr;
    // Succeeds only while the slot is empty. Until reportPending empties it, further failures give
    // false and their names are dropped.
    return failedAudioThreadCall.compare_exchange_strong (none, call);
}

void ClapHostLog::reportPending() noexcept
{
    static constexpr std::pair<AudioThreadMisuse, const char*> messages[] = {
        { processWhileInactive, "process() called while the plug-in is not active" },
        { processWithoutStart, "process() called without start_processing()" },
        { processTooManyFrames, "process() called with more frames than activate() allowed" },
        { processBadBuffers, "process() called without the stereo output buffer or with a missing input buffer" },
        { startWhileInactive, "start_processing() called while the plug-in is not active" },
        { startWhileProcessing, "start_processing() called twice" },
        { stopWithoutStart, "stop_processing() called without start_processing()" },
        { resetWhileInactive, "reset() called while the plug-in is not active" },
    };

    // With misuse at 5 and reportedMisuse at 1, pending is 4, so only the processTooManyFrames
    // message is written.
    const auto pending = misuse.load() & ~reportedMisuse;

    for (const auto& [kind, message] : messages)
        if ((pending & (uint32_t)kind) != 0)
            reportMisuse (message);

    reportedMisuse |= pending;

    if (const auto* call = failedAudioThreadCall.exchange (nullptr))
        reportFailure (call, "an exception on the audio thread");
}

void ClapHostLog::reportMisuse (const char* message) noexcept
{
    char text[maximumMessageLength];
    std::snprintf (text, sizeof (text), "Nimbara: host misbehaving: %s", message);
    write (CLAP_LOG_HOST_MISBEHAVING, text);
}

void ClapHostLog::reportFailure (const char* call, const char* reason) noexcept
{
    char text[maximumMessageLength];
    std::snprintf (text, sizeof (text), "Nimbara: %s failed: %s", call, reason != nullptr ? reason : "unknown");
    write (CLAP_LOG_ERROR, text);
}

void ClapHostLog::checkMainThread (const char* call) noexcept
{
    // Without the host's thread check nothing can be told, so the call passes silently. A wrong
    // thread is only logged; the caller carries on.
    if (threadCheck == nullptr || threadCheck->is_main_thread (&host))
        return;

    char text[maximumMessageLength];
    std::snprintf (text, sizeof (text), "Nimbara: host misbehaving: %s called off the main thread", call);
    write (CLAP_LOG_HOST_MISBEHAVING, text);
}

void ClapHostLog::write (clap_log_severity severity, const char* text) noexcept
{
    if (log != nullptr)
    {
        log->log (&host, severity, text);
    }
    else
    {
        std::fputs (text, stderr);
        std::fputc ('\n', stderr);
        std::fflush (stderr);
    }
}

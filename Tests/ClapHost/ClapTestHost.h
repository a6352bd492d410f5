#pragma once

#include "Clap/ClapAbi.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// A small CLAP host for tests: the host object with the extensions log, thread-check, params,
// state and (optionally) timer-support and posix-fd-support, recording what the plug-in asks of
// it. Plain C++ and the CLAP ABI only, so it runs the same against a module on any system.
class ClapTestHost
{
public:
    // offerRunLoop: offer timer-support and posix-fd-support, so the plug-in runs its message
    // loop in this host.
    explicit ClapTestHost (bool offerRunLoop = false);

    const clap_host* get() const noexcept { return &host; }

    std::vector<std::string> takeLogMessages();

    std::atomic<int> flushRequests { 0 };
    std::atomic<int> callbackRequests { 0 };
    std::atomic<int> valueRescans { 0 };
    std::atomic<int> dirtyMarks { 0 };

    // Run-loop registrations made by the plug-in (main thread only).
    std::set<int> fds;
    std::set<clap_id> timers;

    // Calls the plug-in's on_fd / on_timer for whatever is ready or due, once.
    void pumpRunLoop (const clap_plugin& plugin);

private:
    static ClapTestHost& self (const clap_host* host) noexcept;

    bool offerRunLoop;
    clap_host host {};
    std::thread::id mainThread = std::this_thread::get_id();

    std::mutex logLock;
    std::vector<std::string> log;
    clap_id nextTimerId = 1;
};

// Input events the host sends with one process or flush call, and the output events it receives.
class ClapEventLists
{
public:
    ClapEventLists();

    void addParamValue (uint32_t time, clap_id id, double value);
    void clearInput() { input.clear(); }

    const clap_input_events* in() const noexcept { return &inEvents; }
    const clap_output_events* out() const noexcept { return &outEvents; }

    struct Received
    {
        uint16_t type = 0;
        clap_id id = 0;
        double value = 0.0;
    };

    std::vector<Received> received;

private:
    std::vector<clap_event_param_value> input;
    clap_input_events inEvents {};
    clap_output_events outEvents {};
};

// A state stream kept in memory. Reads and writes move at most `bytesPerCall` bytes, the way a
// host may split a stream; `failWithError` makes every call report an I/O error.
class ClapMemoryStream
{
public:
    explicit ClapMemoryStream (std::vector<uint8_t> initial = {}, size_t bytesPerCall = SIZE_MAX);

    const clap_istream* in() noexcept { return &istream; }
    const clap_ostream* out() noexcept { return &ostream; }

    std::vector<uint8_t> data;
    size_t bytesPerCall;
    bool failWithError = false;
    size_t readPosition = 0;
    int calls = 0;

private:
    clap_istream istream {};
    clap_ostream ostream {};
};

// One stereo block of host buffers around a process call.
class ClapStereoBlock
{
public:
    explicit ClapStereoBlock (uint32_t frames);

    std::vector<float> inL, inR, outL, outR;

    clap_process_status process (const clap_plugin& plugin, const ClapEventLists& events, int64_t steadyTime = -1);

private:
    float* inputs[2] {};
    float* outputs[2] {};
    clap_audio_buffer inBuffer {};
    clap_audio_buffer outBuffer {};
};

// The CLAP parameter id that the VST3 client also uses: the 32-bit string hash of the
// parameter's identifier (h = 31·h + c over its characters) with the top bit cleared.
clap_id expectedParameterId (const std::string& identifier);

#include "ClapTestHost.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if ! defined(_WIN32)
    #include <poll.h>
#endif

ClapTestHost& ClapTestHost::self (const clap_host* h) noexcept { return *static_cast<ClapTestHost*> (h->host_data); }

ClapTestHost::ClapTestHost (bool runLoop) : offerRunLoop (runLoop)
{
    host.clap_version = { 1, 2, 7 };
    host.host_data = this;
    host.name = "Nimbara test host";
    host.vendor = "Orlith";
    host.url = "";
    host.version = "1.0";

    host.get_extension = [] (const clap_host* h, const char* id) -> const void* {
        static const clap_host_log logExtension {
            [] (const clap_host* hh, clap_log_severity, const char* message) {
                auto& owner = self (hh);
                const std::lock_guard<std::mutex> lock (owner.logLock);
                owner.log.emplace_back (message != nullptr ? message : "");
            },
        };

        static const clap_host_thread_check threadCheck {
            [] (const clap_host* hh) { return std::this_thread::get_id() == self (hh).mainThread; },
            [] (const clap_host* hh) { return std::this_thread::get_id() != self (hh).mainThread; },
        };

        static const clap_host_params params {
            [] (const clap_host* hh, uint32_t flags) {
                if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0)
                    ++self (hh).valueRescans;
            },
            [] (const clap_host*, clap_id, uint32_t) {},
            [] (const clap_host* hh) { ++self (hh).flushRequests; },
        };

        static const clap_host_state state {
            [] (const clap_host* hh) { ++self (hh).dirtyMarks; },
        };

        static const clap_host_timer_support timerExtension {
            [] (const clap_host* hh, uint32_t, clap_id* timerId) {
                auto& owner = self (hh);
                *timerId = owner.nextTimerId++;
                owner.timers.insert (*timerId);
                return true;
            },
            [] (const clap_host* hh, clap_id timerId) { return self (hh).timers.erase (timerId) == 1; },
        };

        static const clap_host_posix_fd_support fdSupport {
            [] (const clap_host* hh, int fd, uint32_t) { return self (hh).fds.insert (fd).second; },
            [] (const clap_host* hh, int fd, uint32_t) { return self (hh).fds.count (fd) == 1; },
            [] (const clap_host* hh, int fd) { return self (hh).fds.erase (fd) == 1; },
        };

        const auto is = [id] (const char* name) { return id != nullptr && std::strcmp (id, name) == 0; };

        if (is (CLAP_EXT_LOG))
            return &logExtension;
        if (is (CLAP_EXT_THREAD_CHECK))
            return &threadCheck;
        if (is (CLAP_EXT_PARAMS))
            return &params;
        if (is (CLAP_EXT_STATE))
            return &state;
        if (self (h).offerRunLoop && is (CLAP_EXT_TIMER_SUPPORT))
            return &timerExtension;
        if (self (h).offerRunLoop && is (CLAP_EXT_POSIX_FD_SUPPORT))
            return &fdSupport;

        return nullptr;
    };

    host.request_restart = [] (const clap_host*) {};
    host.request_process = [] (const clap_host*) {};
    host.request_callback = [] (const clap_host* h) { ++self (h).callbackRequests; };
}

std::vector<std::string> ClapTestHost::takeLogMessages()
{
    const std::lock_guard<std::mutex> lock (logLock);
    return std::exchange (log, {});
}

void ClapTestHost::pumpRunLoop (const clap_plugin& plugin)
{
#if ! defined(_WIN32)
    if (const auto* fdExtension =
            static_cast<const clap_plugin_posix_fd_support*> (plugin.get_extension (&plugin, CLAP_EXT_POSIX_FD_SUPPORT)))
    {
        std::vector<pollfd> polls;

        for (const auto fd : fds)
            polls.push_back ({ fd, POLLIN, 0 });

        if (! polls.empty() && poll (polls.data(), (nfds_t)polls.size(), 0) > 0)
            for (const auto& p : polls)
                if (p.revents != 0)
                    fdExtension->on_fd (&plugin, p.fd, CLAP_POSIX_FD_READ);
    }
#endif

    if (const auto* timerExtension =
            static_cast<const clap_plugin_timer_support*> (plugin.get_extension (&plugin, CLAP_EXT_TIMER_SUPPORT)))
        for (const auto timerId : std::set<clap_id> (timers))
            timerExtension->on_timer (&plugin, timerId);
}

//==============================================================================
ClapEventLists::ClapEventLists()
{
    inEvents.ctx = this;
    inEvents.size = [] (const clap_input_events* list) {
        return (uint32_t) static_cast<ClapEventLists*> (list->ctx)->input.size();
    };
    inEvents.get = [] (const clap_input_events* list, uint32_t index) -> const clap_event_header* {
        auto& self = *static_cast<ClapEventLists*> (list->ctx);
        return index < self.input.size() ? &self.input[index].header : nullptr;
    };

    outEvents.ctx = this;
    outEvents.try_push = [] (const clap_output_events* list, const clap_event_header* event) {
        auto& self = *static_cast<ClapEventLists*> (list->ctx);
        Received r;
        r.type = event->type;

        if (event->type == CLAP_EVENT_PARAM_VALUE && event->size >= sizeof (clap_event_param_value))
        {
            const auto& value = *reinterpret_cast<const clap_event_param_value*> (event);
            r.id = value.param_id;
            r.value = value.value;
        }
        else if ((event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event->type == CLAP_EVENT_PARAM_GESTURE_END)
                 && event->size >= sizeof (clap_event_param_gesture))
        {
            r.id = reinterpret_cast<const clap_event_param_gesture*> (event)->param_id;
        }

        self.received.push_back (r);
        return true;
    };
}

void ClapEventLists::addParamValue (uint32_t time, clap_id id, double value)
{
    clap_event_param_value event {};
    event.header.size = sizeof (clap_event_param_value);
    event.header.time = time;
    event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    event.header.type = CLAP_EVENT_PARAM_VALUE;
    event.param_id = id;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    input.push_back (event);
}

//==============================================================================
ClapMemoryStream::ClapMemoryStream (std::vector<uint8_t> initial, size_t chunk)
    : data (std::move (initial))
    , bytesPerCall (chunk)
{
    istream.ctx = this;
    istream.read = [] (const clap_istream* stream, void* buffer, uint64_t size) -> int64_t {
        auto& self = *static_cast<ClapMemoryStream*> (stream->ctx);
        ++self.calls;

        if (self.failWithError)
            return -1;

        const auto n = std::min ({ (size_t)size, self.bytesPerCall, self.data.size() - self.readPosition });
        if (n > 0) // an empty vector's data() may be null
            std::memcpy (buffer, self.data.data() + self.readPosition, n);
        self.readPosition += n;
        return (int64_t)n;
    };

    ostream.ctx = this;
    ostream.write = [] (const clap_ostream* stream, const void* buffer, uint64_t size) -> int64_t {
        auto& self = *static_cast<ClapMemoryStream*> (stream->ctx);
        ++self.calls;

        if (self.failWithError)
            return -1;

        const auto n = std::min ((size_t)size, self.bytesPerCall);
        const auto* bytes = static_cast<const uint8_t*> (buffer);
        self.data.insert (self.data.end(), bytes, bytes + n);
        return (int64_t)n;
    };
}

//==============================================================================
ClapStereoBlock::ClapStereoBlock (uint32_t frames) : inL (frames), inR (frames), outL (frames), outR (frames)
{
    inputs[0] = inL.data();
    inputs[1] = inR.data();
    outputs[0] = outL.data();
    outputs[1] = outR.data();

    inBuffer.data32 = inputs;
    inBuffer.channel_count = 2;
    outBuffer.data32 = outputs;
    outBuffer.channel_count = 2;
}

clap_process_status ClapStereoBlock::process (const clap_plugin& plugin, const ClapEventLists& events, int64_t steadyTime)
{
    clap_process p {};
    p.steady_time = steadyTime;
    p.frames_count = (uint32_t)inL.size();
    p.audio_inputs = &inBuffer;
    p.audio_outputs = &outBuffer;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = events.in();
    p.out_events = events.out();
    return plugin.process (&plugin, &p);
}

//==============================================================================
clap_id expectedParameterId (const std::string& identifier)
{
    uint32_t hash = 0;

    for (const auto c : identifier)
        hash = hash * 31u + (uint32_t)(unsigned char)c;

    return hash & 0x7fffffffu;
}

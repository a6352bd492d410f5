/*
 * Forms the C boundary: static tables of function pointers, which the host calls with a
 * clap_plugin, and the lookup that hands out the extension tables by id. Each entry finds its
 * instance through plugin_data, checks pointers where the method takes a reference, and runs the
 * matching member function inside one exception guard. The tables hold no state and are shared by
 * all instances. An entry also names the thread it may run on, which decides whether a failure is
 * logged at once or only recorded for the main thread.
 */
#include "Clap/ClapJuceWrapper.h"

#include <exception>
#include <utility>

//==============================================================================
// The host is C and cannot take an exception: each entry point below runs its body through here.
template <typename Body>
auto ClapJuceWrapper::guarded (const clap_plugin* p, CallThread thread, const char* call, Body&& body) noexcept
    -> std::invoke_result_t<Body, ClapJuceWrapper&>
{
    using Result = std::invoke_result_t<Body, ClapJuceWrapper&>;
    // A null plugin or null plugin_data ends in the value-initialised result, so the host gets
    // false or 0 and no body runs.
    auto* const self = p != nullptr ? static_cast<ClapJuceWrapper*> (p->plugin_data) : nullptr;

    if (self == nullptr)
    {
        jassertfalse; // not one of our plug-ins
        return Result();
    }

    try
    {
        // Result is exactly what the body returns, and the table lambdas pass it on. When a body
        // returns nothing, Result() is a void expression, so the same return statements serve
        // those entries too.
        return std::forward<Body> (body) (*self);
    }
    catch (const std::exception& e)
    {
        self->reportFailure (thread, call, e.what());
    }
    catch (...)
    {
        self->reportFailure (thread, call, "an unknown exception");
    }

    // false, 0, null or CLAP_PROCESS_ERROR: what each entry answers when it could not do its work.
    return Result();
}

// On the audio thread the reason is dropped and only the call's name is kept. The callback is
// requested only when noteFailure stored that name: a second failure before the main thread has
// reported finds the slot taken, and the request made for the first one already covers the report.
void ClapJuceWrapper::reportFailure (CallThread thread, const char* call, const char* reason) noexcept
{
    if (thread == CallThread::main)
        hostLog.reportFailure (call, reason);
    else if (hostLog.noteFailure (call))
        requestMainThreadCallback();
}

//==============================================================================
const void* ClapJuceWrapper::getExtension (const char* id) const
{
    // The returned tables are static, so the pointers stay valid whichever instance was asked. An
    // id that matches nothing here falls through to null, which tells the host the extension is
    // not offered.
    if (id == nullptr)
        return nullptr;

    if (isSameString (id, CLAP_EXT_AUDIO_PORTS))
        return &audioPortsExtension;

    if (isSameString (id, CLAP_EXT_NOTE_PORTS))
        return &notePortsExtension;

    if (isSameString (id, CLAP_EXT_PARAMS))
        return &paramsExtension;

    if (isSameString (id, CLAP_EXT_STATE))
        return &stateExtension;

    if (isSameString (id, CLAP_EXT_LATENCY))
        return &latencyExtension;

    if (isSameString (id, CLAP_EXT_TAIL))
        return &tailExtension;

    if (isSameString (id, CLAP_EXT_RENDER))
        return &renderExtension;

    // Where there is no window API to embed into, the id drops through to the final null and the
    // host never sees a gui table.
    if (platformWindowApi() != nullptr && isSameString (id, CLAP_EXT_GUI))
        return &guiExtension;

#if JUCE_LINUX || JUCE_BSD
    // Offered only where the framework is driven through file descriptors; elsewhere both ids
    // answer null although the tables are defined.
    if (isSameString (id, CLAP_EXT_TIMER_SUPPORT))
        return &timerSupportExtension;

    if (isSameString (id, CLAP_EXT_POSIX_FD_SUPPORT))
        return &fdSupportExtension;
#endif

    return nullptr;
}

//==============================================================================
// process, start/stop_processing, reset and flush may run on the audio thread, where a failure is
// only recorded and told from the main thread.
const clap_plugin ClapJuceWrapper::pluginEntryPoints {
    nullptr, // desc and plugin_data: set per instance
    nullptr,
    [] (const clap_plugin* p) { return guarded (p, CallThread::main, "init()", [] (auto& self) { return self.init(); }); },
    [] (const clap_plugin* p) {
        // The clap_plugin that p points to is a member of the wrapper, so the delete below ends
        // its life as well. That is why destroy() runs first, inside the guard, and p is not
        // touched afterwards.
        guarded (p, CallThread::main, "destroy()", [] (auto& self) { self.destroy(); });

        // The instance goes even when destroy() failed: the host has let go of it.
        if (p != nullptr)
            delete static_cast<ClapJuceWrapper*> (p->plugin_data);
    },
    [] (const clap_plugin* p, double rate, uint32_t minFrames, uint32_t maxFramesCount) {
        return guarded (p, CallThread::main, "activate()",
                        [=] (auto& self) { return self.activate (rate, minFrames, maxFramesCount); });
    },
    [] (const clap_plugin* p) { guarded (p, CallThread::main, "deactivate()", [] (auto& self) { self.deactivate(); }); },
    [] (const clap_plugin* p) {
        // If startProcessing throws, the host gets false and so knows that processing did not
        // start; the cause reaches the log later, from the main thread.
        return guarded (p, CallThread::audio, "start_processing()", [] (auto& self) { return self.startProcessing(); });
    },
    [] (const clap_plugin* p) {
        guarded (p, CallThread::audio, "stop_processing()", [] (auto& self) { self.stopProcessing(); });
    },
    [] (const clap_plugin* p) { guarded (p, CallThread::audio, "reset()", [] (auto& self) { self.reset(); }); },
    [] (const clap_plugin* p, const clap_process* process) {
        // The return type is spelled out so that guarded yields clap_process_status, whichever
        // type the conditional would give. A null process struct is refused here because the
        // member function takes a reference.
        return guarded (p, CallThread::audio, "process()", [process] (auto& self) -> clap_process_status {
            return process != nullptr ? self.process (*process) : CLAP_PROCESS_ERROR;
        });
    },
    [] (const clap_plugin* p, const char* id) {
        return guarded (p, CallThread::main, "get_extension()", [id] (auto& self) { return self.getExtension (id); });
    },
    [] (const clap_plugin* p) {
        guarded (p, CallThread::main, "on_main_thread()", [] (auto& self) { self.onMainThread(); });
    },
};

// Entries are matched by position, so their order must be that of the CLAP struct. The outer
// lambdas capture nothing, which lets them convert to C function pointers; only the inner ones
// capture the arguments.
const clap_plugin_audio_ports ClapJuceWrapper::audioPortsExtension {
    [] (const clap_plugin* p, bool isInput) {
        return guarded (p, CallThread::main, "audio_ports.count()",
                        [=] (auto& self) { return self.countAudioPorts (isInput); });
    },
    [] (const clap_plugin* p, uint32_t index, bool isInput, clap_audio_port_info* info) {
        return guarded (p, CallThread::main, "audio_ports.get()",
                        [=] (auto& self) { return info != nullptr && self.getAudioPort (index, isInput, *info); });
    },
};

const clap_plugin_note_ports ClapJuceWrapper::notePortsExtension {
    [] (const clap_plugin* p, bool) {
        // The u suffix matters: a plain 0 would make the lambda return int, which does not convert
        // to the table's uint32_t function pointer. With a count of zero there is no valid index,
        // so get below refuses every request.
        return guarded (p, CallThread::main, "note_ports.count()", [] (auto&) { return 0u; });
    },
    [] (const clap_plugin* p, uint32_t, bool, clap_note_port_info*) {
        return guarded (p, CallThread::main, "note_ports.get()", [] (auto&) { return false; });
    },
};

const clap_plugin_params ClapJuceWrapper::paramsExtension {
    [] (const clap_plugin* p) {
        return guarded (p, CallThread::main, "params.count()", [] (auto& self) { return self.countParameters(); });
    },
    [] (const clap_plugin* p, uint32_t index, clap_param_info* info) {
        return guarded (p, CallThread::main, "params.get_info()",
                        [=] (auto& self) { return info != nullptr && self.getParameterInfo (index, *info); });
    },
    [] (const clap_plugin* p, clap_id id, double* value) {
        // The null test comes first and short-circuits, so the pointer is dereferenced only when
        // there is somewhere to write. The same pattern guards the other entries that pass a
        // reference on.
        return guarded (p, CallThread::main, "params.get_value()",
                        [=] (auto& self) { return value != nullptr && self.getParameterValue (id, *value); });
    },
    [] (const clap_plugin* p, clap_id id, double value, char* text, uint32_t capacity) {
        // The id, text pointer and capacity go on exactly as the host gave them; this entry checks
        // none of them.
        return guarded (p, CallThread::main, "params.value_to_text()",
                        [=] (auto& self) { return self.parameterValueToText (id, value, text, capacity); });
    },
    [] (const clap_plugin* p, clap_id id, const char* text, double* value) {
        return guarded (p, CallThread::main, "params.text_to_value()",
                        [=] (auto& self) { return value != nullptr && self.parameterTextToValue (id, text, *value); });
    },
    [] (const clap_plugin* p, const clap_input_events* in, const clap_output_events* out) {
        // Marked as audio even though a host may flush an inactive plug-in from its main thread.
        // Recording works from either thread, and the report then waits for the main-thread
        // callback.
        guarded (p, CallThread::audio, "params.flush()", [=] (auto& self) { self.flushParameters (in, out); });
    },
};

const clap_plugin_state ClapJuceWrapper::stateExtension {
    [] (const clap_plugin* p, const clap_ostream* stream) {
        // A null stream and a failed save look the same to the host: both answer false. Only an
        // exception also leaves a line in the log.
        return guarded (p, CallThread::main, "state.save()",
                        [=] (auto& self) { return stream != nullptr && self.saveState (*stream); });
    },
    [] (const clap_plugin* p, const clap_istream* stream) {
        return guarded (p, CallThread::main, "state.load()",
                        [=] (auto& self) { return stream != nullptr && self.loadState (*stream); });
    },
};

const clap_plugin_latency ClapJuceWrapper::latencyExtension {
    [] (const clap_plugin* p) {
        // After an exception the answer is 0, which the host takes as no latency.
        return guarded (p, CallThread::main, "latency.get()", [] (auto& self) { return self.getLatency(); });
    },
};

const clap_plugin_tail ClapJuceWrapper::tailExtension {
    [] (const clap_plugin* p) {
        return guarded (p, CallThread::main, "tail.get()", [] (auto& self) { return self.getTail(); });
    },
};

const clap_plugin_render ClapJuceWrapper::renderExtension {
    [] (const clap_plugin* p) {
        // False tells the host that it may render faster or slower than real time, as in an
        // offline bounce.
        return guarded (p, CallThread::main, "render.has_hard_realtime_requirement()", [] (auto&) { return false; });
    },
    [] (const clap_plugin* p, int32_t mode) {
        return guarded (p, CallThread::main, "render.set()", [=] (auto& self) { return self.setRenderMode (mode); });
    },
};

const clap_plugin_gui ClapJuceWrapper::guiExtension {
    [] (const clap_plugin* p, const char* api, bool isFloating) {
        return guarded (p, CallThread::main, "gui.is_api_supported()",
                        [=] (auto& self) { return self.isGuiApiSupported (api, isFloating); });
    },
    [] (const clap_plugin* p, const char** api, bool* isFloating) {
        return guarded (p, CallThread::main, "gui.get_preferred_api()", [=] (auto& self) {
            // Both outputs are written only once every test has passed, so a host that gets false
            // finds its variables unchanged.
            if (api == nullptr || isFloating == nullptr || ! self.isGuiApiSupported (platformWindowApi(), false))
                return false;

            *api = platformWindowApi();
            *isFloating = false;
            return true;
        });
    },
    [] (const clap_plugin* p, const char* api, bool isFloating) {
        return guarded (p, CallThread::main, "gui.create()", [=] (auto& self) { return self.createGui (api, isFloating); });
    },
    [] (const clap_plugin* p) { guarded (p, CallThread::main, "gui.destroy()", [] (auto& self) { self.destroyGui(); }); },
    [] (const clap_plugin* p, double scale) {
        return guarded (p, CallThread::main, "gui.set_scale()", [=] (auto& self) { return self.setGuiScale (scale); });
    },
    [] (const clap_plugin* p, uint32_t* width, uint32_t* height) {
        return guarded (p, CallThread::main, "gui.get_size()", [=] (auto& self) {
            return width != nullptr && height != nullptr && self.getGuiSize (*width, *height);
        });
    },
    [] (const clap_plugin* p) {
        return guarded (p, CallThread::main, "gui.can_resize()", [] (auto& self) { return self.canGuiResize(); });
    },
    [] (const clap_plugin* p, clap_gui_resize_hints* hints) {
        return guarded (p, CallThread::main, "gui.get_resize_hints()",
                        [=] (auto& self) { return hints != nullptr && self.getGuiResizeHints (*hints); });
    },
    [] (const clap_plugin* p, uint32_t* width, uint32_t* height) {
        // Width and height work both ways: the host passes the size it would like and reads back
        // the adjusted one, so both pointers are needed even to ask.
        return guarded (p, CallThread::main, "gui.adjust_size()", [=] (auto& self) {
            return width != nullptr && height != nullptr && self.adjustGuiSize (*width, *height);
        });
    },
    [] (const clap_plugin* p, uint32_t width, uint32_t height) {
        return guarded (p, CallThread::main, "gui.set_size()", [=] (auto& self) { return self.setGuiSize (width, height); });
    },
    [] (const clap_plugin* p, const clap_window* window) {
        return guarded (p, CallThread::main, "gui.set_parent()",
                        [=] (auto& self) { return window != nullptr && self.setGuiParent (*window); });
    },
    [] (const clap_plugin* p, const clap_window*) // embedded only
    { return guarded (p, CallThread::main, "gui.set_transient()", [] (auto&) { return false; }); },
    [] (const clap_plugin* p, const char*) { guarded (p, CallThread::main, "gui.suggest_title()", [] (auto&) {}); },
    [] (const clap_plugin* p) {
        // Show and hide share one member function and differ only in the flag; the guard still
        // logs each under its own name.
        return guarded (p, CallThread::main, "gui.show()", [] (auto& self) { return self.showGui (true); });
    },
    [] (const clap_plugin* p) {
        return guarded (p, CallThread::main, "gui.hide()", [] (auto& self) { return self.showGui (false); });
    },
};

const clap_plugin_timer_support ClapJuceWrapper::timerSupportExtension {
    [] (const clap_plugin* p, clap_id timerId) {
        // Both steps share one guard, so if onTimer throws, the forwarding is skipped for this
        // tick. The changes stay flagged and go out with a later tick or main-thread callback.
        guarded (p, CallThread::main, "timer_support.on_timer()", [=] (auto& self) {
            self.eventLoop.onTimer (timerId);

            // Also serves hosts that are slow to answer request_callback.
            self.forwardHostChangesToListeners();
        });
    },
};

const clap_plugin_posix_fd_support ClapJuceWrapper::fdSupportExtension {
    [] (const clap_plugin* p, int fd, uint32_t flags) {
        // Whatever onFd runs stays inside the guard, so an exception from it is logged under this
        // name and does not unwind into the host's own loop.
        guarded (p, CallThread::main, "posix_fd_support.on_fd()", [=] (auto& self) { self.eventLoop.onFd (fd, flags); });
    },
};

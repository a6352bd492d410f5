#include "Clap/ClapJuceWrapper.h"

namespace
{
ClapJuceWrapper& wrapper (const clap_plugin* plugin) noexcept
{
    return *ClapJuceWrapper::fromPlugin (plugin);
}
} // namespace

//==============================================================================
const void* ClapJuceWrapper::getExtension (const char* id) const
{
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

    if (platformWindowApi() != nullptr && isSameString (id, CLAP_EXT_GUI))
        return &guiExtension;

#if JUCE_LINUX || JUCE_BSD
    if (isSameString (id, CLAP_EXT_TIMER_SUPPORT))
        return &timerSupportExtension;

    if (isSameString (id, CLAP_EXT_POSIX_FD_SUPPORT))
        return &fdSupportExtension;
#endif

    return nullptr;
}

//==============================================================================
const clap_plugin ClapJuceWrapper::pluginEntryPoints {
    nullptr, // desc and plugin_data: set per instance
    nullptr,
    [] (const clap_plugin* p) { return wrapper (p).init(); },
    [] (const clap_plugin* p)
    {
        auto* self = &wrapper (p);
        self->destroy();
        delete self;
    },
    [] (const clap_plugin* p, double rate, uint32_t minFrames, uint32_t maxFramesCount)
    { return wrapper (p).activate (rate, minFrames, maxFramesCount); },
    [] (const clap_plugin* p) { wrapper (p).deactivate(); },
    [] (const clap_plugin* p) { return wrapper (p).startProcessing(); },
    [] (const clap_plugin* p) { wrapper (p).stopProcessing(); },
    [] (const clap_plugin* p) { wrapper (p).reset(); },
    [] (const clap_plugin* p, const clap_process* process) -> clap_process_status
    {
        if (process == nullptr)
            return CLAP_PROCESS_ERROR;

        return wrapper (p).process (*process);
    },
    [] (const clap_plugin* p, const char* id) { return wrapper (p).getExtension (id); },
    [] (const clap_plugin* p) { wrapper (p).onMainThread(); },
};

const clap_plugin_audio_ports ClapJuceWrapper::audioPortsExtension {
    [] (const clap_plugin* p, bool isInput) { return wrapper (p).countAudioPorts (isInput); },
    [] (const clap_plugin* p, uint32_t index, bool isInput, clap_audio_port_info* info)
    { return info != nullptr && wrapper (p).getAudioPort (index, isInput, *info); },
};

const clap_plugin_note_ports ClapJuceWrapper::notePortsExtension {
    [] (const clap_plugin*, bool) { return 0u; },
    [] (const clap_plugin*, uint32_t, bool, clap_note_port_info*) { return false; },
};

const clap_plugin_params ClapJuceWrapper::paramsExtension {
    [] (const clap_plugin* p) { return wrapper (p).countParameters(); },
    [] (const clap_plugin* p, uint32_t index, clap_param_info* info)
    { return info != nullptr && wrapper (p).getParameterInfo (index, *info); },
    [] (const clap_plugin* p, clap_id id, double* value)
    { return value != nullptr && wrapper (p).getParameterValue (id, *value); },
    [] (const clap_plugin* p, clap_id id, double value, char* text, uint32_t capacity)
    { return wrapper (p).parameterValueToText (id, value, text, capacity); },
    [] (const clap_plugin* p, clap_id id, const char* text, double* value)
    { return value != nullptr && wrapper (p).parameterTextToValue (id, text, *value); },
    [] (const clap_plugin* p, const clap_input_events* in, const clap_output_events* out)
    { wrapper (p).flushParameters (in, out); },
};

const clap_plugin_state ClapJuceWrapper::stateExtension {
    [] (const clap_plugin* p, const clap_ostream* stream) { return stream != nullptr && wrapper (p).saveState (*stream); },
    [] (const clap_plugin* p, const clap_istream* stream) { return stream != nullptr && wrapper (p).loadState (*stream); },
};

const clap_plugin_latency ClapJuceWrapper::latencyExtension {
    [] (const clap_plugin* p) { return wrapper (p).getLatency(); },
};

const clap_plugin_tail ClapJuceWrapper::tailExtension {
    [] (const clap_plugin* p) { return wrapper (p).getTail(); },
};

const clap_plugin_render ClapJuceWrapper::renderExtension {
    [] (const clap_plugin*) { return false; },
    [] (const clap_plugin* p, int32_t mode) { return wrapper (p).setRenderMode (mode); },
};

const clap_plugin_gui ClapJuceWrapper::guiExtension {
    [] (const clap_plugin* p, const char* api, bool isFloating) { return wrapper (p).isGuiApiSupported (api, isFloating); },
    [] (const clap_plugin* p, const char** api, bool* isFloating)
    {
        if (api == nullptr || isFloating == nullptr || ! wrapper (p).isGuiApiSupported (platformWindowApi(), false))
            return false;

        *api = platformWindowApi();
        *isFloating = false;
        return true;
    },
    [] (const clap_plugin* p, const char* api, bool isFloating) { return wrapper (p).createGui (api, isFloating); },
    [] (const clap_plugin* p) { wrapper (p).destroyGui(); },
    [] (const clap_plugin* p, double scale) { return wrapper (p).setGuiScale (scale); },
    [] (const clap_plugin* p, uint32_t* width, uint32_t* height)
    { return width != nullptr && height != nullptr && wrapper (p).getGuiSize (*width, *height); },
    [] (const clap_plugin* p) { return wrapper (p).canGuiResize(); },
    [] (const clap_plugin* p, clap_gui_resize_hints* hints) { return hints != nullptr && wrapper (p).getGuiResizeHints (*hints); },
    [] (const clap_plugin* p, uint32_t* width, uint32_t* height)
    { return width != nullptr && height != nullptr && wrapper (p).adjustGuiSize (*width, *height); },
    [] (const clap_plugin* p, uint32_t width, uint32_t height) { return wrapper (p).setGuiSize (width, height); },
    [] (const clap_plugin* p, const clap_window* window) { return window != nullptr && wrapper (p).setGuiParent (*window); },
    [] (const clap_plugin*, const clap_window*) { return false; }, // embedded only
    [] (const clap_plugin*, const char*) {},
    [] (const clap_plugin* p) { return wrapper (p).showGui (true); },
    [] (const clap_plugin* p) { return wrapper (p).showGui (false); },
};

const clap_plugin_timer_support ClapJuceWrapper::timerSupportExtension {
    [] (const clap_plugin* p, clap_id timerId)
    {
        auto& self = wrapper (p);
        self.eventLoop.onTimer (timerId);

        // Also serves hosts that are slow to answer request_callback.
        self.forwardHostChangesToListeners();
    },
};

const clap_plugin_posix_fd_support ClapJuceWrapper::fdSupportExtension {
    [] (const clap_plugin* p, int fd, uint32_t flags) { wrapper (p).eventLoop.onFd (fd, flags); },
};

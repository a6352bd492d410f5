#pragma once

#include "Clap/ClapAbi.h"
#include "Clap/ClapEventLoop.h"
#include "Clap/ClapHostLog.h"
#include "Clap/ClapParameterEventQueue.h"
#include "Clap/ClapParameterRange.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <type_traits>
#include <vector>

class ClapEditorHolder;

// Presents the plug-in's audio processor to a CLAP host: the plug-in object, its lifecycle and the
// extensions audio-ports, note-ports, params, state, latency, tail, render, gui and, on Linux,
// timer-support and posix-fd-support.
//
// The member functions are defined by concern: ClapJuceWrapper.cpp (construction, init, destroy,
// main-thread callback), ...Process.cpp (activation, processing, ports, latency, tail, render),
// ...Params.cpp (parameters and their events), ...State.cpp, ...Gui.cpp and ...EntryPoints.cpp
// (the C function tables the host calls).
//
// Threads: process, start/stop_processing, reset and (while active) params.flush run on the host's
// audio thread and neither lock nor allocate; everything else runs on the host's main thread.
// Host parameter changes reach the parameter objects at once and their listeners (the editor,
// the parameter tree) on the main thread; changes made inside the plug-in reach the host as
// output events from the next process or flush, after a request_flush.
//
// Parameter values cross in the units ClapParameterRange gives each parameter: whole steps for
// a choice or a switch, normalised 0..1 for the rest.
class ClapJuceWrapper : private juce::AudioProcessorListener
{
public:
    ClapJuceWrapper (const clap_host& host, const clap_plugin_descriptor& descriptor);
    ~ClapJuceWrapper() override;

    const clap_plugin* getPlugin() const noexcept { return &plugin; }
    static ClapJuceWrapper* fromPlugin (const clap_plugin* plugin) noexcept;

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }

    // The parameter id that the framework's VST3 client gives a parameter identifier: its 32-bit
    // string hash with the top bit cleared, so both formats name a parameter alike.
    static clap_id parameterIdFor (const juce::String& parameterIdentifier) noexcept;

    // A process() result once the input has been silent and the output exactly zero this long:
    // longer than any path through which sound can still be inside the engine while the output
    // is silent (a predelay of up to 200 ms, then the diffusers and the tank's first pass).
    static constexpr double quietSecondsBeforeSleep = 1.0;

private:
    //==============================================================================
    bool init();
    void destroy();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process (const clap_process& process);
    const void* getExtension (const char* id) const;
    void onMainThread();

    //==============================================================================
    uint32_t countAudioPorts (bool isInput) const;
    bool getAudioPort (uint32_t index, bool isInput, clap_audio_port_info& info) const;

    uint32_t countParameters() const noexcept;
    bool getParameterInfo (uint32_t index, clap_param_info& info) const;
    bool getParameterValue (clap_id id, double& value) const;
    bool parameterValueToText (clap_id id, double value, char* text, uint32_t capacity) const;
    bool parameterTextToValue (clap_id id, const char* text, double& value) const;
    void flushParameters (const clap_input_events* in, const clap_output_events* out);

    bool saveState (const clap_ostream& stream);
    bool loadState (const clap_istream& stream);

    uint32_t getLatency() const;
    uint32_t getTail() const;
    bool setRenderMode (int32_t mode);

    bool isGuiApiSupported (const char* api, bool isFloating) const;
    bool createGui (const char* api, bool isFloating);
    void destroyGui();
    bool setGuiScale (double scale);
    bool getGuiSize (uint32_t& width, uint32_t& height) const;
    bool canGuiResize() const;
    bool getGuiResizeHints (clap_gui_resize_hints& hints) const;
    bool adjustGuiSize (uint32_t& width, uint32_t& height) const;
    bool setGuiSize (uint32_t width, uint32_t height);
    bool setGuiParent (const clap_window& window);
    bool showGui (bool shouldBeVisible);

    //==============================================================================
    int findParameter (clap_id id, const void* cookie) const noexcept;
    void applyInputEvents (const clap_input_events* in) noexcept;
    void sendOutputEvents (const clap_output_events* out) noexcept;
    void noteHostChange (int parameterIndex) noexcept;
    void forwardHostChangesToListeners();
    void requestMainThreadCallback() noexcept;
    void queueForHost (const ClapParameterEventQueue::Entry& entry);

    void noteAudioThreadMisuse (ClapHostLog::AudioThreadMisuse kind) noexcept;

    // Where an entry point may run: a failure on the audio thread is only recorded there and
    // told from the main thread.
    enum class CallThread
    {
        main,
        audio
    };

    // The one way into the plug-in from the host: runs `body` on the plug-in's wrapper and, should
    // it throw, reports that through the host's log and answers the entry's value-initialised
    // result (false, 0, null, CLAP_PROCESS_ERROR). `call` names the entry for the log; a literal.
    template <typename Body>
    static auto guarded (const clap_plugin* plugin, CallThread thread, const char* call, Body&& body) noexcept
        -> std::invoke_result_t<Body, ClapJuceWrapper&>;

    void reportFailure (CallThread thread, const char* call, const char* reason) noexcept;

    static bool isSameString (const char* a, const char* b) noexcept;
    // The window API of this system's editor, or null where the plug-in has no editor to embed.
    static const char* platformWindowApi() noexcept;

    //==============================================================================
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;

    static const clap_plugin pluginEntryPoints;
    static const clap_plugin_audio_ports audioPortsExtension;
    static const clap_plugin_note_ports notePortsExtension;
    static const clap_plugin_params paramsExtension;
    static const clap_plugin_state stateExtension;
    static const clap_plugin_latency latencyExtension;
    static const clap_plugin_tail tailExtension;
    static const clap_plugin_render renderExtension;
    static const clap_plugin_gui guiExtension;
    static const clap_plugin_timer_support timerSupportExtension;
    static const clap_plugin_posix_fd_support fdSupportExtension;

    //==============================================================================
    const clap_host& host;
    ClapHostLog hostLog;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    ClapEventLoop eventLoop;
    std::unique_ptr<juce::AudioProcessor> processor;
    clap_plugin plugin {};

    const clap_host_params* hostParams = nullptr;
    const clap_host_state* hostState = nullptr;
    const clap_host_gui* hostGui = nullptr;

    // Parameters in host order, with their CLAP ids and the ranges the host sees.
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::vector<clap_id> parameterIds;
    std::vector<ClapParameterRange> hostRanges;

    bool initialised = false;
    std::atomic<bool> active { false };
    std::atomic<bool> processing { false };
    double sampleRate = 0.0;
    uint32_t maxFrames = 0;

    // Audio thread's working storage, sized in activate.
    std::vector<float> channelStorage[2];
    juce::MidiBuffer midi;
    int64_t quietSamples = 0;

    // Whether this thread is inside process() or an active flush(): request_flush must not be
    // called from there, and the events queued meanwhile leave with that very call.
    static thread_local bool insideAudioCall;

    // Host -> listeners: set on whichever thread applied the host's value, cleared on the main
    // thread when the listeners have been told.
    std::unique_ptr<std::atomic<bool>[]> changedByHost;
    std::atomic<bool> mainThreadCallbackRequested { false };
    std::atomic<bool> valuesNeedRescan { false };
    bool forwardingHostChange = false;
    bool loadingState = false;

    // Plug-in -> host.
    ClapParameterEventQueue toHost;

    double guiScale = 1.0;
    std::unique_ptr<ClapEditorHolder> editorHolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClapJuceWrapper)
};

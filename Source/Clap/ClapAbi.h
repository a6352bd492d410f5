/*
 * Forms the binary contract between a host and the plug-in module: plain structs of data and
 * function pointers that one side fills in and the other calls. Control starts at
 * clap_plugin_entry: after init, get_factory yields a clap_plugin_factory, whose create_plugin
 * ties a clap_host to a new clap_plugin. From then on each side asks the other for optional
 * function tables through get_extension and a string id. Audio and events travel in clap_process,
 * one block per call. Member order, widths and constant values belong to the interface, so none
 * may be reordered or renumbered; the static_asserts at the end stop the build when a checked
 * layout shifts.
 */
#pragma once

// The part of the CLAP 1.2 plug-in ABI that Nimbara uses, declared here from the published
// interface so that no CLAP headers are needed to build. Only what the module offers or calls is
// declared. Every layout is checked below against the sizes and offsets that the published
// interface gives on x86-64 (LP64 on Linux, LLP64 on Windows: the declarations avoid `long`
// except for the X11 window id, which the interface defines as `unsigned long`).

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
    // The interface asks for __cdecl, which x86-64 ignores: it has one calling convention.
    #if defined(_WIN64)
        #define NIMBARA_CLAP_ABI
    #else
        // On 32-bit Windows the convention decides who pops the arguments, so a build that
        // defaults to another one would corrupt the stack on calls across the module boundary.
        #define NIMBARA_CLAP_ABI __cdecl
    #endif
    #if defined(__GNUC__)
        #define NIMBARA_CLAP_EXPORT __attribute__ ((dllexport))
    #else
        #define NIMBARA_CLAP_EXPORT __declspec(dllexport)
    #endif
#else
    #define NIMBARA_CLAP_ABI
    // Keeps the symbol visible to the host's loader even when the module is built with hidden
    // visibility by default.
    #define NIMBARA_CLAP_EXPORT __attribute__ ((visibility ("default")))
#endif

// C linkage keeps the exported entry symbol unmangled, so a host can look it up by its plain name.
extern "C"
{
//==============================================================================
// Version, identifiers, strings

// The member that holds it is also named clap_version, hence the type alias.
typedef struct clap_version
{
    // Three 32-bit fields make 12 bytes with 4-byte alignment. A pointer that follows this struct
    // therefore starts at 16 and not at 12, as clap_host::host_data does.
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

using clap_id = uint32_t;

// Marks "no id". ClapEventLoop stores it when no timer is registered, and detach() then skips
// unregister_timer.
inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;
// Both sizes include the terminating null, so a name holds at most 255 bytes of text. They are
// array bounds inside structs: changing one moves each field after the array.
inline constexpr uint32_t CLAP_NAME_SIZE = 256;
inline constexpr uint32_t CLAP_PATH_SIZE = 1024;

//==============================================================================
// Streams

struct clap_istream
{
    // Belongs to whoever made the stream. The callback receives the stream itself and finds its
    // own state through this pointer, so callers leave it alone.
    void* ctx;
    // Bytes read; 0 at the end of the stream, -1 on error.
    int64_t (NIMBARA_CLAP_ABI* read) (const clap_istream* stream, void* buffer, uint64_t size);
};

// Mirror of clap_istream. The result of write is a count that may fall short of size, so a caller
// has to advance by it and call again until all bytes are out.
struct clap_ostream
{
    void* ctx;
    // Bytes written; -1 on error.
    int64_t (NIMBARA_CLAP_ABI* write) (const clap_ostream* stream, const void* buffer, uint64_t size);
};

//==============================================================================
// Events

struct clap_event_header
{
    // Event structs start with this header, so a list can hand out header pointers. The size lets
    // a reader step over events it doesn't know, and must be the size of the full event struct,
    // for example 56 for clap_event_param_value.
    uint32_t size; // whole event, header included
    uint32_t time; // sample offset in the block
    // Qualifies type: the same type number can mean something else in another space, so both must
    // match before the header is cast to a concrete event.
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
};

// The CLAP_EVENT_ type numbers below have their meaning in this space only.
inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

enum : uint32_t
{
    // These are bits for clap_event_header::flags and may be combined, unlike the event types that
    // follow, which are plain numbers.
    CLAP_EVENT_IS_LIVE = 1u << 0,
    CLAP_EVENT_DONT_RECORD = 1u << 1,
};

enum : uint16_t
{
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

struct clap_event_param_value
{
    // Must stay the first member, since the event is passed around as a pointer to its header and
    // cast back.
    clap_event_header header;
    clap_id param_id;
    // Hands back the pointer that the plug-in published in clap_param_info::cookie, which can save
    // a lookup by param_id. It may be null, so param_id remains the reliable key.
    void* cookie;
    // This and the next three fields narrow the change to certain notes; -1 is a wildcard, and -1
    // in all four addresses the parameter as a whole.
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // The key ends at byte 42, so six bytes of padding come before this 8-byte aligned value at
    // 48.
    double value;
};

struct clap_event_param_gesture
{
    // Begin and end gestures share this struct and differ only in header.type. They bracket the
    // value changes of one user action on param_id.
    clap_event_header header;
    clap_id param_id;
};

struct clap_event_transport
{
    clap_event_header header;
    // Its bits say which of the following fields are valid, so a reader tests them before it uses
    // tempo, positions or time signature.
    uint32_t flags;
    // Beat and second positions are fixed-point numbers scaled by 2^31, not sample counts: 1.5
    // beats is stored as 3221225472.
    int64_t song_pos_beats;
    int64_t song_pos_seconds;
    double tempo;
    // Tempo change per sample, which describes a ramp until the next transport event.
    double tempo_inc;
    int64_t loop_start_beats;
    int64_t loop_end_beats;
    int64_t loop_start_seconds;
    int64_t loop_end_seconds;
    int64_t bar_start;
    int32_t bar_number;
    uint16_t tsig_num;
    uint16_t tsig_denom;
};

struct clap_input_events
{
    void* ctx;
    // Returns the number of events, not bytes. Valid indices for get run from 0 to this number
    // minus 1.
    uint32_t (NIMBARA_CLAP_ABI* size) (const clap_input_events* list);
    // The list owns the event, so the pointer is for reading during the call that supplied the
    // list. Events come in order of time, which lets a processor split its block at each one in a
    // single pass.
    const clap_event_header*(NIMBARA_CLAP_ABI* get) (const clap_input_events* list, uint32_t index);
};

struct clap_output_events
{
    void* ctx;
    // Copies the event; false when the host could not take it.
    bool (NIMBARA_CLAP_ABI* try_push) (const clap_output_events* list, const clap_event_header* event);
};

//==============================================================================
// Processing

struct clap_audio_buffer
{
    // Indexed as data32[channel][frame]. A buffer carries its samples either here or in data64, so
    // a reader checks which pointer is set.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // With both channels of a stereo buffer constant the mask is 3. Its 64 bits can describe
    // channels 0 to 63.
    uint64_t constant_mask; // bit n set: channel n holds one value, read from sample 0
};

using clap_process_status = int32_t;

enum : clap_process_status
{
    // Zero means failure, so a zero-initialised status reads as an error and not as "continue".
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

struct clap_process
{
    // A running sample counter, or -1 when the host has none; it can't be used as a position in
    // the song.
    int64_t steady_time;
    uint32_t frames_count;
    // Null when the host runs free without a transport, so test it before reading.
    const clap_event_transport* transport;
    // The const covers the buffer structs and not the samples they point to. Input and output may
    // share memory for paired ports, so writing an output can overwrite input that hasn't been
    // read yet.
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    // Event times in both lists count from the first frame of this block and stay below
    // frames_count.
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

//==============================================================================
// Host, plug-in, factory, entry

struct clap_host
{
    // The member shares its name with the type. Inside the struct the plain name then refers to
    // the member, which is why the type is written as clap_version_t.
    clap_version_t clap_version;
    // Reserved for the host; the plug-in passes the whole clap_host back and never interprets this
    // pointer.
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // The result is cast to the struct that belongs to the id, and is null for an unsupported
    // extension. ClapEventLoop::attach() also tests the function pointers inside before it relies
    // on a table.
    const void*(NIMBARA_CLAP_ABI* get_extension) (const clap_host* host, const char* extension_id);
    // The three requests only ask: the host acts later, at a time of its choosing. A
    // request_callback is answered by clap_plugin::on_main_thread.
    void (NIMBARA_CLAP_ABI* request_restart) (const clap_host* host);
    void (NIMBARA_CLAP_ABI* request_process) (const clap_host* host);
    void (NIMBARA_CLAP_ABI* request_callback) (const clap_host* host);
};

struct clap_plugin_descriptor
{
    clap_version_t clap_version;
    // The key that create_plugin receives as plugin_id. Projects refer to the plug-in by it, so it
    // has to stay the same between releases.
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; // null-terminated
};

struct clap_plugin
{
    const clap_plugin_descriptor* desc;
    // Holds the plug-in's own instance. The callbacks are plain functions without a this pointer
    // and reach their object through it.
    void* plugin_data;
    // Comes first after create_plugin. If it fails, the host still calls destroy.
    bool (NIMBARA_CLAP_ABI* init) (const clap_plugin* plugin);
    void (NIMBARA_CLAP_ABI* destroy) (const clap_plugin* plugin);
    // Sample rate and block limits hold until deactivate, so buffers can be sized for
    // max_frames_count here and process need not allocate.
    bool (NIMBARA_CLAP_ABI* activate) (const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                                       uint32_t max_frames_count);
    void (NIMBARA_CLAP_ABI* deactivate) (const clap_plugin* plugin);
    // Runs on the audio thread between activate and deactivate; process calls fall between this
    // and stop_processing.
    bool (NIMBARA_CLAP_ABI* start_processing) (const clap_plugin* plugin);
    void (NIMBARA_CLAP_ABI* stop_processing) (const clap_plugin* plugin);
    void (NIMBARA_CLAP_ABI* reset) (const clap_plugin* plugin);
    clap_process_status (NIMBARA_CLAP_ABI* process) (const clap_plugin* plugin, const clap_process* process);
    // The host keeps the returned table, so it must live at least as long as the plug-in.
    const void*(NIMBARA_CLAP_ABI* get_extension) (const clap_plugin* plugin, const char* id);
    void (NIMBARA_CLAP_ABI* on_main_thread) (const clap_plugin* plugin);
};

// Ids are compared by content and not by address, since host and module each hold their own copy
// of the string.
inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

struct clap_plugin_factory
{
    uint32_t (NIMBARA_CLAP_ABI* get_plugin_count) (const clap_plugin_factory* factory);
    const clap_plugin_descriptor*(NIMBARA_CLAP_ABI* get_plugin_descriptor) (const clap_plugin_factory* factory,
                                                                            uint32_t index);
    // Gives null for an unknown plugin_id. The new plug-in keeps using host, so the host must keep
    // that struct alive until destroy.
    const clap_plugin*(NIMBARA_CLAP_ABI* create_plugin) (const clap_plugin_factory* factory, const clap_host* host,
                                                         const char* plugin_id);
};

struct clap_plugin_entry
{
    // The order of these members is also the order of the initialisers of clap_entry in
    // ClapEntry.cpp, which are positional.
    clap_version_t clap_version;
    bool (NIMBARA_CLAP_ABI* init) (const char* plugin_path);
    void (NIMBARA_CLAP_ABI* deinit)();
    const void*(NIMBARA_CLAP_ABI* get_factory) (const char* factory_id);
};

//==============================================================================
// Extensions: audio ports and note ports

inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
inline constexpr char CLAP_PORT_STEREO[] = "stereo";

enum : uint32_t
{
    // Marks the main port, which the interface places at index 0.
    CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

struct clap_audio_port_info
{
    clap_id id;
    // Stored in place: it fills bytes 4 to 259, so flags follows at 260 without padding.
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    // Id of the port in the other direction that may share its buffer, or CLAP_INVALID_ID for
    // none.
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports
{
    // Inputs and outputs are numbered separately, so index 0 exists once per direction and
    // is_input must match in count and get.
    uint32_t (NIMBARA_CLAP_ABI* count) (const clap_plugin* plugin, bool is_input);
    bool (NIMBARA_CLAP_ABI* get) (const clap_plugin* plugin, uint32_t index, bool is_input, clap_audio_port_info* info);
};

inline constexpr char CLAP_EXT_NOTE_PORTS[] = "clap.note-ports";

struct clap_note_port_info
{
    clap_id id;
    // A bit mask of dialects, while preferred_dialect names a single one of those bits.
    uint32_t supported_dialects;
    uint32_t preferred_dialect;
    char name[CLAP_NAME_SIZE];
};

struct clap_plugin_note_ports
{
    uint32_t (NIMBARA_CLAP_ABI* count) (const clap_plugin* plugin, bool is_input);
    bool (NIMBARA_CLAP_ABI* get) (const clap_plugin* plugin, uint32_t index, bool is_input, clap_note_port_info* info);
};

//==============================================================================
// Extension: parameters

inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";

enum : uint32_t
{
    // The bit positions jump from 5 to 10 and from 10 to 15. They are the interface's own, so
    // closing the gaps would change what the host reads.
    CLAP_PARAM_IS_STEPPED = 1u << 0,
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
    CLAP_PARAM_IS_MODULATABLE = 1u << 10,
    CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
    CLAP_PARAM_IS_ENUM = 1u << 16,
};

enum : uint32_t
{
    // Rescan bits may be combined, and a host refreshes just what they name. RESCAN_ALL is the
    // far-reaching one, meant for a plug-in that isn't active.
    CLAP_PARAM_RESCAN_VALUES = 1u << 0,
    CLAP_PARAM_RESCAN_TEXT = 1u << 1,
    CLAP_PARAM_RESCAN_INFO = 1u << 2,
    CLAP_PARAM_RESCAN_ALL = 1u << 3,
};

struct clap_param_info
{
    // Hosts store automation under this id, so it must stay with the same parameter whatever its
    // index becomes.
    clap_id id;
    uint32_t flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    // A path that groups parameters, with "/" between its levels.
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params
{
    // The count bounds param_index in get_info only. The other functions take the id found there,
    // and an index passed in its place would reach the wrong parameter.
    uint32_t (NIMBARA_CLAP_ABI* count) (const clap_plugin* plugin);
    bool (NIMBARA_CLAP_ABI* get_info) (const clap_plugin* plugin, uint32_t param_index, clap_param_info* param_info);
    bool (NIMBARA_CLAP_ABI* get_value) (const clap_plugin* plugin, clap_id param_id, double* out_value);
    // The capacity includes the terminating null, so the text must be cut to capacity minus one
    // bytes.
    bool (NIMBARA_CLAP_ABI* value_to_text) (const clap_plugin* plugin, clap_id param_id, double value, char* out_buffer,
                                            uint32_t out_buffer_capacity);
    bool (NIMBARA_CLAP_ABI* text_to_value) (const clap_plugin* plugin, clap_id param_id, const char* param_value_text,
                                            double* out_value);
    // Carries parameter changes while no process call does, and never runs at the same time as
    // process.
    void (NIMBARA_CLAP_ABI* flush) (const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};

struct clap_host_params
{
    void (NIMBARA_CLAP_ABI* rescan) (const clap_host* host, uint32_t flags);
    void (NIMBARA_CLAP_ABI* clear) (const clap_host* host, clap_id param_id, uint32_t flags);
    // Asks for a flush or a process call, so that changes made in the editor of an idle plug-in
    // still reach the host.
    void (NIMBARA_CLAP_ABI* request_flush) (const clap_host* host);
};

//==============================================================================
// Extensions: state, latency, tail, render

inline constexpr char CLAP_EXT_STATE[] = "clap.state";

struct clap_plugin_state
{
    // Both functions report failure through their result. A load has to cope with short reads,
    // since the stream may deliver fewer bytes than asked for.
    bool (NIMBARA_CLAP_ABI* save) (const clap_plugin* plugin, const clap_ostream* stream);
    bool (NIMBARA_CLAP_ABI* load) (const clap_plugin* plugin, const clap_istream* stream);
};

struct clap_host_state
{
    void (NIMBARA_CLAP_ABI* mark_dirty) (const clap_host* host);
};

inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";

struct clap_plugin_latency
{
    uint32_t (NIMBARA_CLAP_ABI* get) (const clap_plugin* plugin);
};

inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";

struct clap_plugin_tail
{
    // Length in samples; INT32_MAX or more means that the sound never ends.
    uint32_t (NIMBARA_CLAP_ABI* get) (const clap_plugin* plugin);
};

inline constexpr char CLAP_EXT_RENDER[] = "clap.render";

using clap_plugin_render_mode = int32_t;

enum : clap_plugin_render_mode
{
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};

struct clap_plugin_render
{
    // True tells the host that the plug-in can't render faster than real time, which rules out the
    // offline mode.
    bool (NIMBARA_CLAP_ABI* has_hard_realtime_requirement) (const clap_plugin* plugin);
    bool (NIMBARA_CLAP_ABI* set) (const clap_plugin* plugin, clap_plugin_render_mode mode);
};

//==============================================================================
// Extension: gui

inline constexpr char CLAP_EXT_GUI[] = "clap.gui";
inline constexpr char CLAP_WINDOW_API_WIN32[] = "win32";
inline constexpr char CLAP_WINDOW_API_X11[] = "x11";

struct clap_window
{
    // Decides which union member is valid, so compare it with a CLAP_WINDOW_API_ string before
    // reading a handle.
    const char* api;
    union
    {
        void* cocoa;
        unsigned long x11; // the X11 `Window` type, as the interface defines it
        void* win32;
        void* ptr;
    };
};

struct clap_gui_resize_hints
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    // Width and height only matter as a ratio and only when preserve_aspect_ratio is set: 1120 and
    // 680 ask for the same shape as 28 and 17.
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};

struct clap_plugin_gui
{
    bool (NIMBARA_CLAP_ABI* is_api_supported) (const clap_plugin* plugin, const char* api, bool is_floating);
    bool (NIMBARA_CLAP_ABI* get_preferred_api) (const clap_plugin* plugin, const char** api, bool* is_floating);
    // Starts the editor's life: scale, size and parent are set after it and before show, and
    // destroy ends it.
    bool (NIMBARA_CLAP_ABI* create) (const clap_plugin* plugin, const char* api, bool is_floating);
    void (NIMBARA_CLAP_ABI* destroy) (const clap_plugin* plugin);
    bool (NIMBARA_CLAP_ABI* set_scale) (const clap_plugin* plugin, double scale);
    bool (NIMBARA_CLAP_ABI* get_size) (const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (NIMBARA_CLAP_ABI* can_resize) (const clap_plugin* plugin);
    bool (NIMBARA_CLAP_ABI* get_resize_hints) (const clap_plugin* plugin, clap_gui_resize_hints* hints);
    // Both pointers carry the wished size in and the nearest usable size out; set_size then
    // applies it.
    bool (NIMBARA_CLAP_ABI* adjust_size) (const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (NIMBARA_CLAP_ABI* set_size) (const clap_plugin* plugin, uint32_t width, uint32_t height);
    // Used for an embedded editor, whereas set_transient keeps a floating window above the host's.
    bool (NIMBARA_CLAP_ABI* set_parent) (const clap_plugin* plugin, const clap_window* window);
    bool (NIMBARA_CLAP_ABI* set_transient) (const clap_plugin* plugin, const clap_window* window);
    void (NIMBARA_CLAP_ABI* suggest_title) (const clap_plugin* plugin, const char* title);
    bool (NIMBARA_CLAP_ABI* show) (const clap_plugin* plugin);
    bool (NIMBARA_CLAP_ABI* hide) (const clap_plugin* plugin);
};

struct clap_host_gui
{
    void (NIMBARA_CLAP_ABI* resize_hints_changed) (const clap_host* host);
    bool (NIMBARA_CLAP_ABI* request_resize) (const clap_host* host, uint32_t width, uint32_t height);
    bool (NIMBARA_CLAP_ABI* request_show) (const clap_host* host);
    bool (NIMBARA_CLAP_ABI* request_hide) (const clap_host* host);
    // When was_destroyed is true the host goes on to call clap_plugin_gui::destroy, so cleanup
    // belongs there.
    void (NIMBARA_CLAP_ABI* closed) (const clap_host* host, bool was_destroyed);
};

//==============================================================================
// Extensions: the host's run loop (Linux), log and thread check

inline constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

struct clap_plugin_timer_support
{
    void (NIMBARA_CLAP_ABI* on_timer) (const clap_plugin* plugin, clap_id timer_id);
};

struct clap_host_timer_support
{
    // The host writes the new id through timer_id. ClapEventLoop passes a period of 10 ms and
    // compares that id in onTimer().
    bool (NIMBARA_CLAP_ABI* register_timer) (const clap_host* host, uint32_t period_ms, clap_id* timer_id);
    bool (NIMBARA_CLAP_ABI* unregister_timer) (const clap_host* host, clap_id timer_id);
};

inline constexpr char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

enum : uint32_t
{
    // ClapEventLoop::syncRegisteredFds() asks for READ and ERROR together, which is 1 | 4 = 5.
    CLAP_POSIX_FD_READ = 1u << 0,
    CLAP_POSIX_FD_WRITE = 1u << 1,
    CLAP_POSIX_FD_ERROR = 1u << 2,
};

struct clap_plugin_posix_fd_support
{
    void (NIMBARA_CLAP_ABI* on_fd) (const clap_plugin* plugin, int fd, uint32_t flags);
};

struct clap_host_posix_fd_support
{
    bool (NIMBARA_CLAP_ABI* register_fd) (const clap_host* host, int fd, uint32_t flags);
    // ClapEventLoop keeps the flags of a descriptor unchanged and never calls this, so its check
    // in attach() covers only the other two.
    bool (NIMBARA_CLAP_ABI* modify_fd) (const clap_host* host, int fd, uint32_t flags);
    bool (NIMBARA_CLAP_ABI* unregister_fd) (const clap_host* host, int fd);
};

inline constexpr char CLAP_EXT_LOG[] = "clap.log";

using clap_log_severity = int32_t;

enum : clap_log_severity
{
    // Severities are numbers and not bits; the last two tell which side broke the interface's
    // rules.
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};

struct clap_host_log
{
    void (NIMBARA_CLAP_ABI* log) (const clap_host* host, clap_log_severity severity, const char* msg);
};

inline constexpr char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";

struct clap_host_thread_check
{
    // Meant for assertions: it answers for the calling thread and changes nothing.
    bool (NIMBARA_CLAP_ABI* is_main_thread) (const clap_host* host);
    bool (NIMBARA_CLAP_ABI* is_audio_thread) (const clap_host* host);
};
} // extern "C"

//==============================================================================
// Layout checks against the published interface on x86-64 (identical for LP64 and LLP64).

#if defined(__x86_64__) || defined(_M_X64)
    #define NIMBARA_CLAP_LAYOUT(type, size) static_assert (sizeof (type) == (size), #type " size")
    // The # operator turns the names into text, so a mismatch in clap_host prints "clap_host.name
    // offset" and points at the member that moved.
    #define NIMBARA_CLAP_OFFSET(type, field, offset)                                                                        \
        static_assert (offsetof (type, field) == (offset), #type "." #field " offset")

// The offsets below rest on these sizes, so a platform that differs fails here first with a clear
// message.
static_assert (sizeof (bool) == 1 && sizeof (void*) == 8 && sizeof (double) == 8, "x86-64 scalar sizes");

NIMBARA_CLAP_LAYOUT (clap_version, 12);
NIMBARA_CLAP_OFFSET (clap_version, revision, 8);

NIMBARA_CLAP_LAYOUT (clap_istream, 16);
NIMBARA_CLAP_OFFSET (clap_istream, read, 8);
NIMBARA_CLAP_LAYOUT (clap_ostream, 16);
NIMBARA_CLAP_OFFSET (clap_ostream, write, 8);

NIMBARA_CLAP_LAYOUT (clap_event_header, 16);
NIMBARA_CLAP_OFFSET (clap_event_header, time, 4);
NIMBARA_CLAP_OFFSET (clap_event_header, space_id, 8);
NIMBARA_CLAP_OFFSET (clap_event_header, type, 10);
NIMBARA_CLAP_OFFSET (clap_event_header, flags, 12);

// 16 bytes of header, 4 of param_id and 4 of padding put cookie at 24; value at 48 ends the struct
// at 56.
NIMBARA_CLAP_LAYOUT (clap_event_param_value, 56);
NIMBARA_CLAP_OFFSET (clap_event_param_value, param_id, 16);
NIMBARA_CLAP_OFFSET (clap_event_param_value, cookie, 24);
NIMBARA_CLAP_OFFSET (clap_event_param_value, note_id, 32);
NIMBARA_CLAP_OFFSET (clap_event_param_value, port_index, 36);
NIMBARA_CLAP_OFFSET (clap_event_param_value, channel, 38);
NIMBARA_CLAP_OFFSET (clap_event_param_value, key, 40);
NIMBARA_CLAP_OFFSET (clap_event_param_value, value, 48);

// No member needs more than 4-byte alignment, so there is no padding at the end: 16 + 4 = 20.
NIMBARA_CLAP_LAYOUT (clap_event_param_gesture, 20);
NIMBARA_CLAP_OFFSET (clap_event_param_gesture, param_id, 16);

NIMBARA_CLAP_LAYOUT (clap_event_transport, 104);
NIMBARA_CLAP_OFFSET (clap_event_transport, flags, 16);
NIMBARA_CLAP_OFFSET (clap_event_transport, song_pos_beats, 24);
NIMBARA_CLAP_OFFSET (clap_event_transport, tempo, 40);
NIMBARA_CLAP_OFFSET (clap_event_transport, bar_start, 88);
NIMBARA_CLAP_OFFSET (clap_event_transport, bar_number, 96);
NIMBARA_CLAP_OFFSET (clap_event_transport, tsig_num, 100);
NIMBARA_CLAP_OFFSET (clap_event_transport, tsig_denom, 102);

NIMBARA_CLAP_LAYOUT (clap_input_events, 24);
NIMBARA_CLAP_OFFSET (clap_input_events, size, 8);
NIMBARA_CLAP_OFFSET (clap_input_events, get, 16);
NIMBARA_CLAP_LAYOUT (clap_output_events, 16);
NIMBARA_CLAP_OFFSET (clap_output_events, try_push, 8);

NIMBARA_CLAP_LAYOUT (clap_audio_buffer, 32);
NIMBARA_CLAP_OFFSET (clap_audio_buffer, data64, 8);
NIMBARA_CLAP_OFFSET (clap_audio_buffer, channel_count, 16);
NIMBARA_CLAP_OFFSET (clap_audio_buffer, latency, 20);
NIMBARA_CLAP_OFFSET (clap_audio_buffer, constant_mask, 24);

// Four bytes of padding after frames_count bring transport to 16; the two counts share bytes 40 to
// 47.
NIMBARA_CLAP_LAYOUT (clap_process, 64);
NIMBARA_CLAP_OFFSET (clap_process, frames_count, 8);
NIMBARA_CLAP_OFFSET (clap_process, transport, 16);
NIMBARA_CLAP_OFFSET (clap_process, audio_inputs, 24);
NIMBARA_CLAP_OFFSET (clap_process, audio_outputs, 32);
NIMBARA_CLAP_OFFSET (clap_process, audio_inputs_count, 40);
NIMBARA_CLAP_OFFSET (clap_process, audio_outputs_count, 44);
NIMBARA_CLAP_OFFSET (clap_process, in_events, 48);
NIMBARA_CLAP_OFFSET (clap_process, out_events, 56);

NIMBARA_CLAP_LAYOUT (clap_host, 88);
NIMBARA_CLAP_OFFSET (clap_host, host_data, 16);
NIMBARA_CLAP_OFFSET (clap_host, name, 24);
NIMBARA_CLAP_OFFSET (clap_host, version, 48);
NIMBARA_CLAP_OFFSET (clap_host, get_extension, 56);
NIMBARA_CLAP_OFFSET (clap_host, request_restart, 64);
NIMBARA_CLAP_OFFSET (clap_host, request_process, 72);
NIMBARA_CLAP_OFFSET (clap_host, request_callback, 80);

NIMBARA_CLAP_LAYOUT (clap_plugin_descriptor, 88);
NIMBARA_CLAP_OFFSET (clap_plugin_descriptor, id, 16);
NIMBARA_CLAP_OFFSET (clap_plugin_descriptor, name, 24);
NIMBARA_CLAP_OFFSET (clap_plugin_descriptor, vendor, 32);
NIMBARA_CLAP_OFFSET (clap_plugin_descriptor, url, 40);
NIMBARA_CLAP_OFFSET (clap_plugin_descriptor, manual_url, 48);
NIMBARA_CLAP_OFFSET (clap_plugin_descriptor, support_url, 56);
NIMBARA_CLAP_OFFSET (clap_plugin_descriptor, version, 64);
NIMBARA_CLAP_OFFSET (clap_plugin_descriptor, description, 72);
NIMBARA_CLAP_OFFSET (clap_plugin_descriptor, features, 80);

// Twelve pointers of 8 bytes: two for data and ten functions. Each function is pinned, since two
// swapped entries would leave the size unchanged.
NIMBARA_CLAP_LAYOUT (clap_plugin, 96);
NIMBARA_CLAP_OFFSET (clap_plugin, plugin_data, 8);
NIMBARA_CLAP_OFFSET (clap_plugin, init, 16);
NIMBARA_CLAP_OFFSET (clap_plugin, destroy, 24);
NIMBARA_CLAP_OFFSET (clap_plugin, activate, 32);
NIMBARA_CLAP_OFFSET (clap_plugin, deactivate, 40);
NIMBARA_CLAP_OFFSET (clap_plugin, start_processing, 48);
NIMBARA_CLAP_OFFSET (clap_plugin, stop_processing, 56);
NIMBARA_CLAP_OFFSET (clap_plugin, reset, 64);
NIMBARA_CLAP_OFFSET (clap_plugin, process, 72);
NIMBARA_CLAP_OFFSET (clap_plugin, get_extension, 80);
NIMBARA_CLAP_OFFSET (clap_plugin, on_main_thread, 88);

NIMBARA_CLAP_LAYOUT (clap_plugin_factory, 24);
NIMBARA_CLAP_OFFSET (clap_plugin_factory, create_plugin, 16);

NIMBARA_CLAP_LAYOUT (clap_plugin_entry, 40);
NIMBARA_CLAP_OFFSET (clap_plugin_entry, init, 16);
NIMBARA_CLAP_OFFSET (clap_plugin_entry, deinit, 24);
NIMBARA_CLAP_OFFSET (clap_plugin_entry, get_factory, 32);

// in_place_pair ends at 284, and the pointer alignment of port_type rounds the size up to 288.
NIMBARA_CLAP_LAYOUT (clap_audio_port_info, 288);
NIMBARA_CLAP_OFFSET (clap_audio_port_info, name, 4);
NIMBARA_CLAP_OFFSET (clap_audio_port_info, flags, 260);
NIMBARA_CLAP_OFFSET (clap_audio_port_info, channel_count, 264);
NIMBARA_CLAP_OFFSET (clap_audio_port_info, port_type, 272);
NIMBARA_CLAP_OFFSET (clap_audio_port_info, in_place_pair, 280);
NIMBARA_CLAP_LAYOUT (clap_plugin_audio_ports, 16);

NIMBARA_CLAP_LAYOUT (clap_note_port_info, 268);
NIMBARA_CLAP_OFFSET (clap_note_port_info, preferred_dialect, 8);
NIMBARA_CLAP_OFFSET (clap_note_port_info, name, 12);
NIMBARA_CLAP_LAYOUT (clap_plugin_note_ports, 16);

// The arrays run from 16 to 272 and on to 1296, a multiple of 8, so the three doubles follow
// directly: 1296 + 24 = 1320.
NIMBARA_CLAP_LAYOUT (clap_param_info, 1320);
NIMBARA_CLAP_OFFSET (clap_param_info, flags, 4);
NIMBARA_CLAP_OFFSET (clap_param_info, cookie, 8);
NIMBARA_CLAP_OFFSET (clap_param_info, name, 16);
NIMBARA_CLAP_OFFSET (clap_param_info, module, 272);
NIMBARA_CLAP_OFFSET (clap_param_info, min_value, 1296);
NIMBARA_CLAP_OFFSET (clap_param_info, max_value, 1304);
NIMBARA_CLAP_OFFSET (clap_param_info, default_value, 1312);
NIMBARA_CLAP_LAYOUT (clap_plugin_params, 48);
NIMBARA_CLAP_OFFSET (clap_plugin_params, flush, 40);
NIMBARA_CLAP_LAYOUT (clap_host_params, 24);
NIMBARA_CLAP_OFFSET (clap_host_params, request_flush, 16);

NIMBARA_CLAP_LAYOUT (clap_plugin_state, 16);
NIMBARA_CLAP_LAYOUT (clap_host_state, 8);
NIMBARA_CLAP_LAYOUT (clap_plugin_latency, 8);
NIMBARA_CLAP_LAYOUT (clap_plugin_tail, 8);
NIMBARA_CLAP_LAYOUT (clap_plugin_render, 16);

// The union is 8 bytes on both systems: x11 takes only 4 on Windows, but the pointers beside it
// set the size.
NIMBARA_CLAP_LAYOUT (clap_window, 16);
NIMBARA_CLAP_OFFSET (clap_window, x11, 8);
NIMBARA_CLAP_OFFSET (clap_window, win32, 8);
// Three bools and one byte of padding precede the two 32-bit values: 4 + 8 = 12.
NIMBARA_CLAP_LAYOUT (clap_gui_resize_hints, 12);
NIMBARA_CLAP_OFFSET (clap_gui_resize_hints, preserve_aspect_ratio, 2);
NIMBARA_CLAP_OFFSET (clap_gui_resize_hints, aspect_ratio_width, 4);
NIMBARA_CLAP_OFFSET (clap_gui_resize_hints, aspect_ratio_height, 8);
// Fifteen function pointers; the checks at 32, 80 and 112 catch an entry added or dropped in
// between.
NIMBARA_CLAP_LAYOUT (clap_plugin_gui, 120);
NIMBARA_CLAP_OFFSET (clap_plugin_gui, set_scale, 32);
NIMBARA_CLAP_OFFSET (clap_plugin_gui, set_parent, 80);
NIMBARA_CLAP_OFFSET (clap_plugin_gui, hide, 112);
NIMBARA_CLAP_LAYOUT (clap_host_gui, 40);
NIMBARA_CLAP_OFFSET (clap_host_gui, request_resize, 8);

NIMBARA_CLAP_LAYOUT (clap_plugin_timer_support, 8);
NIMBARA_CLAP_LAYOUT (clap_host_timer_support, 16);
NIMBARA_CLAP_LAYOUT (clap_plugin_posix_fd_support, 8);
NIMBARA_CLAP_LAYOUT (clap_host_posix_fd_support, 24);
NIMBARA_CLAP_LAYOUT (clap_host_log, 8);
NIMBARA_CLAP_LAYOUT (clap_host_thread_check, 16);

    #undef NIMBARA_CLAP_LAYOUT
    #undef NIMBARA_CLAP_OFFSET
#endif

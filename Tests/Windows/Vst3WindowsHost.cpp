// A minimal VST3 host for the Windows module, run under Wine in CI (or on Windows):
//
//   nimbara-vst3-host.exe <path to Nimbara.vst3 bundle>
//
// It talks to the module only through the VST3 interfaces, as a host would, and checks the
// entry points, the factory and its two classes, the version resource, the buses, the parameters
// with the host bypass, audio that reverberates, the host bypass passing audio through, the state
// round trip, the editor view in a Win32 window (when the system can show windows) and the bank
// folder that the plug-in creates. Exit code 0 when every check passed.

#include "HostSupport.h"

#include "Core/ParameterIds.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace Steinberg;

namespace
{
// Runs the VST3 module through one host session and turns the results into an exit code: 0 when no
// check failed, 1 when one did, 2 for a wrong command line. main loads the DLL, creates component
// and controller from the factory, and passes them to check functions that record into one shared
// Checks object. Small classes play the host's part: application, handler, stream, parameter
// changes and plug frame. Processing, state and editor checks need an active component, so they
// run between setActive (true) and setActive (false). Interface references are released before
// ExitDll, and the files on disk are checked last.
constexpr double sampleRate = 48000.0;
// Each process call in this host carries exactly this many samples, and the same number is
// announced in setupProcessing. Processing sizes its buffers from it, so the three must stay in
// step.
constexpr int blockSize = 512;
// The identifier that checkParameters expects for the last parameter. The processing checks do not
// use this constant: they take the identifier found through the kIsBypass flag.
constexpr Vst::ParamID hostBypassId = 0x62797073; // 'byps'

// Display names in layout order, paired with ParameterIds::all.
const char* const parameterNames[ParameterIds::count] = { "Reverb Mode", "Predelay",   "Decay Time",  "Space Size",
                                                          "Diffusion",   "Low Cut",    "High Cut",    "Damping",
                                                          "Epic Engine", "Mod Rate",   "Mod Depth",   "Stereo Width",
                                                          "Mix",         "Input Gain", "Output Gain", "Bypass" };

// Stops at the first zero or at maxLength, so a text field that fills its array without a
// terminator is not read past its end. One UTF-16 unit goes into one wchar_t, which is 16 bits
// wide on Windows, so surrogate pairs reach the conversion intact.
std::string toUtf8 (const Vst::TChar* text, size_t maxLength)
{
    std::wstring wide;
    for (size_t i = 0; i < maxLength && text[i] != 0; ++i)
        wide.push_back (static_cast<wchar_t> (text[i]));
    return host::utf8 (wide);
}

// Takes the limit from the array's type, 128 for a String128, so a caller cannot pass a wrong one.
// It accepts arrays; a plain pointer needs the overload with a length.
template <size_t size>
std::string toUtf8 (const Vst::TChar (&text)[size])
{
    return toUtf8 (text, size);
}

// The factory's char fields have a fixed size, and strnlen bounds the read when a field is full
// and has no terminator. "Fx|Reverb" in a larger field becomes a string of 9 characters.
template <size_t size>
std::string fixedString (const char8 (&text)[size])
{
    return std::string (text, strnlen (text, size));
}

// The framework's default parameter identifier: the 31-multiplier hash of the identifier text with
// the sign bit cleared.
Vst::ParamID frameworkParamId (const char* id)
{
    // For "ab" the steps are 0 * 31 + 97 = 97, then 97 * 31 + 98 = 3105. Longer texts overflow,
    // which is well defined for unsigned numbers and wraps modulo 2^32. The cast through unsigned
    // char keeps bytes above 127 from being sign-extended.
    uint32_t hash = 0;
    for (auto* c = id; *c != 0; ++c)
        hash = hash * 31u + static_cast<uint32_t> (static_cast<unsigned char> (*c));
    return hash & 0x7fffffffu;
}

// The parameters decay to pointers, so the size is taken from the type TUID, 16 bytes; sizeof (a)
// would give the size of a pointer and compare part of the identifier.
bool sameUid (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

//==============================================================================
// Owning reference to a COM-style object.
template <typename Interface>
class Ref
{
public:
    Ref() = default;
    // Takes over a reference that the caller already owns, without addRef. It suits calls whose
    // result comes with a reference for the caller, such as GetPluginFactory and createView; a
    // borrowed pointer passed here would be released once too often.
    explicit Ref (Interface* adopted) : object (adopted) {}
    // The source is emptied so that its destructor does not release the same reference. With
    // copying deleted, each Ref accounts for exactly one reference.
    Ref (Ref&& other) noexcept : object (other.object) { other.object = nullptr; }
    Ref (const Ref&) = delete;
    Ref& operator= (const Ref&) = delete;
    ~Ref() { reset(); }

    // Clearing the pointer after the release makes a second reset, or the destructor that follows,
    // do nothing. checkEditor relies on this when it lets go of its view early.
    void reset()
    {
        if (object != nullptr)
            object->release();
        object = nullptr;
    }

    Interface* get() const { return object; }
    Interface* operator->() const { return object; }
    Interface& operator*() const { return *object; }
    explicit operator bool() const { return object != nullptr; }
    // Gives queryInterface and createInstance the place to write their result. What was held is
    // released first, or its reference would be lost when the pointer is overwritten; the written
    // pointer is then owned without a further addRef.
    void** out()
    {
        reset();
        return reinterpret_cast<void**> (&object);
    }

private:
    Interface* object = nullptr;
};

// Returns an empty Ref when the source is null or does not offer the interface, so callers test
// the result instead of a return code. A found interface carries its own reference, separate from
// the source's.
template <typename Interface>
Ref<Interface> query (FUnknown* source, const TUID iid)
{
    Ref<Interface> result;
    if (source == nullptr || source->queryInterface (iid, result.out()) != kResultOk)
        result.reset();
    return result;
}

// Host-side objects live on the stack of the host: reference counting is a formality.
#define HOST_OBJECT_REFCOUNT                                                                                                \
    uint32 PLUGIN_API addRef() override { return 1; }                                                                       \
    uint32 PLUGIN_API release() override { return 1; }

// Shared by the host-side classes: each answers for its own interface and for FUnknown. Other
// requests get a null pointer and kNoInterface. No addRef is made on success, which fits the fixed
// count in HOST_OBJECT_REFCOUNT.
template <typename Interface>
tresult answerQuery (Interface* self, const TUID asked, const TUID own, void** obj)
{
    if (FUnknownPrivate::iidEqual (asked, own) || FUnknownPrivate::iidEqual (asked, FUnknown_iid))
    {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// Handed to the factory and to both halves of the plug-in as their host context. main declares it
// before the component and the controller, so it is destroyed after them.
class HostApplication : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery (this, iid, Vst::IHostApplication_iid, obj);
    }
    HOST_OBJECT_REFCOUNT

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        const char* text = "Nimbara Windows test host";
        size_t i = 0;
        // String128 holds 128 units. The loop writes at most indices 0 to 126, which leaves index
        // 127 for the terminator even if the text were longer.
        for (; text[i] != 0 && i < 127; ++i)
            name[i] = static_cast<Vst::TChar> (text[i]);
        name[i] = 0;
        return kResultOk;
    }

    // This host makes no objects for the plug-in, so each request is refused. The result is set to
    // null first, so a caller that looks at the pointer instead of the return code does not find a
    // stale one.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }
};

// Accepts the controller's edit and restart notices and does nothing with them. An edit reported
// here is not forwarded to the processor, whose parameters this host changes through ProcessData
// alone.
class ComponentHandler : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery (this, iid, Vst::IComponentHandler_iid, obj);
    }
    HOST_OBJECT_REFCOUNT

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
};

// A growing byte buffer with one position shared by reads and writes. After getState the position
// is behind the last byte written, so rewind must come before the same stream is read.
class MemoryStream : public IBStream
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery (this, iid, IBStream_iid, obj);
    }
    HOST_OBJECT_REFCOUNT

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto available = static_cast<int64> (bytes.size()) - position;
        // With 100 bytes held and the position at 90, a request for 32 copies the 10 that remain.
        // A position behind the end or a negative request gives 0. The call still returns
        // kResultOk then, so a reader notices the end through numBytesRead.
        const auto count = static_cast<int32> (std::max<int64> (0, std::min<int64> (numBytes, available)));
        if (count > 0)
            std::memcpy (buffer, bytes.data() + position, static_cast<size_t> (count));
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = count;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        // Writes over existing bytes and grows the buffer just by what reaches past its end: 4
        // bytes written at position 8 of a 10-byte stream make it 12 long. A shorter write in the
        // middle keeps what follows, and a gap left by an earlier seek is filled with zeros by
        // resize.
        const auto end = static_cast<size_t> (position) + static_cast<size_t> (numBytes);
        if (end > bytes.size())
            bytes.resize (end);
        std::memcpy (bytes.data() + position, buffer, static_cast<size_t> (numBytes));
        position = static_cast<int64> (end);
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // A mode other than kIBSeekSet and kIBSeekCur counts from the end. A target before the
        // start is refused with the position unchanged; one behind the end is accepted, and read
        // and write both cope with it.
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : static_cast<int64> (bytes.size());
        if (base + pos < 0)
            return kInvalidArgument;
        position = base + pos;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }

    void rewind() { position = 0; }
    // Copies the whole content whatever the position, so looking at the text does not disturb a
    // later read.
    std::string text() const { return std::string (bytes.begin(), bytes.end()); }
    size_t size() const { return bytes.size(); }

private:
    std::vector<char> bytes;
    int64 position = 0;
};

// The values of one parameter within one block, each with its sample offset. Points stay in the
// order they were added; nothing here sorts them by offset, so the caller has to add them in
// ascending order.
class ParamQueue : public Vst::IParamValueQueue
{
public:
    explicit ParamQueue (Vst::ParamID idToUse) : id (idToUse) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery (this, iid, Vst::IParamValueQueue_iid, obj);
    }
    HOST_OBJECT_REFCOUNT

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32> (points.size()); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kInvalidArgument;
        sampleOffset = points[static_cast<size_t> (index)].first;
        value = points[static_cast<size_t> (index)].second;
        return kResultOk;
    }

    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        // Taken before the append, the old count is the index of the new point.
        index = getPointCount();
        points.emplace_back (sampleOffset, value);
        return kResultOk;
    }

private:
    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

class ParameterChanges : public Vst::IParameterChanges
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery (this, iid, Vst::IParameterChanges_iid, obj);
    }
    HOST_OBJECT_REFCOUNT

    int32 PLUGIN_API getParameterCount() override { return static_cast<int32> (queues.size()); }

    // The returned queue still belongs to this object: it is valid until clear or destruction, and
    // the caller must not delete it. An index out of range gives null.
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? queues[static_cast<size_t> (index)].get() : nullptr;
    }

    // Keeps one queue per identifier. Asking again for a known identifier returns the existing
    // queue, so setting one parameter twice gives one queue with two points.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i]->getParameterId() == id)
            {
                index = static_cast<int32> (i);
                return queues[i].get();
            }
        }
        index = getParameterCount();
        queues.push_back (std::make_unique<ParamQueue> (id));
        return queues.back().get();
    }

    void set (Vst::ParamID id, double normalised)
    {
        // One variable serves two calls: addParameterData writes the queue's index into it, then
        // addPoint overwrites it with the point's. Neither is needed here. Offset 0 makes the
        // value apply from the first sample of the block.
        int32 index = 0;
        addParameterData (id, index)->addPoint (0, normalised, index);
    }

    void clear() { queues.clear(); }

private:
    // Queues are held by pointer, so the addresses handed out by addParameterData remain valid
    // when the vector grows and moves its elements.
    std::vector<std::unique_ptr<ParamQueue>> queues;
};

//==============================================================================
// Feeds stereo blocks through the component's audio processor.
class Processing
{
public:
    // The four buffers get their full length once, here. block copies into them through plain
    // iterators, which do not grow a vector, so they must not be resized afterwards.
    explicit Processing (Vst::IAudioProcessor& processorToUse) : processor (processorToUse)
    {
        for (auto* channel : { &inL, &inR, &outL, &outR })
            channel->assign (blockSize, 0.0f);
    }

    // Processes one block of `left` and `right` (output buffers apart from the input, so the
    // input stays for comparison), with `changes` applied at its start; appends the output.
    bool block (const float* left, const float* right, ParameterChanges* changes, std::vector<float>& outLeft,
                std::vector<float>& outRight)
    {
        // Reads blockSize samples from each pointer, so a caller needs that many left in its
        // buffers. The plug-in works on these copies, which leaves the caller's input untouched
        // even if the plug-in writes to its input buffers.
        std::copy (left, left + blockSize, inL.begin());
        std::copy (right, right + blockSize, inR.begin());

        // These pointer arrays, the bus structures and the empty change list are locals. They live
        // until process returns, so the plug-in must not keep any of their addresses.
        float* inputs[] = { inL.data(), inR.data() };
        float* outputs[] = { outL.data(), outR.data() };
        Vst::AudioBusBuffers inBus, outBus;
        inBus.numChannels = 2;
        inBus.channelBuffers32 = inputs;
        outBus.numChannels = 2;
        outBus.channelBuffers32 = outputs;

        // Stands in when the caller has no changes, so the processor gets an empty list and not a
        // null pointer.
        ParameterChanges none;
        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = changes != nullptr ? changes : &none;

        const auto result = processor.process (data);
        // The output is appended even when process reports a failure, so the collected samples
        // stay aligned with the input; the return value carries the verdict.
        outLeft.insert (outLeft.end(), outL.begin(), outL.end());
        outRight.insert (outRight.end(), outR.begin(), outR.end());
        return result == kResultOk;
    }

    // Parameters reach the processor through process, so a block of silence is run to deliver them
    // and its output is dropped. This moves the plug-in on by 512 samples, with whatever tail is
    // still ringing.
    bool applyChanges (ParameterChanges& changes)
    {
        const std::vector<float> silence (blockSize, 0.0f);
        std::vector<float> ignoredL, ignoredR;
        return block (silence.data(), silence.data(), &changes, ignoredL, ignoredR);
    }

private:
    Vst::IAudioProcessor& processor;
    std::vector<float> inL, inR, outL, outR;
};

// Level over both channels for samples from to to - 1. The end is cut to the length of a; b must
// be at least as long as a. One sample of 0.5 in each channel gives sqrt (0.5 / 2) = 0.5. An empty
// range gives 0 instead of a division by zero.
double rms (const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to)
{
    double sum = 0.0;
    to = std::min (to, a.size());
    for (auto i = from; i < to; ++i)
        sum += double (a[i]) * a[i] + double (b[i]) * b[i];
    return to > from ? std::sqrt (sum / double (2 * (to - from))) : 0.0;
}

// Deterministic noise in [-amplitude, amplitude].
class Noise
{
public:
    float next (float amplitude)
    {
        // The 32-bit state wraps by design. Shifting out the low 8 bits leaves 0 to 16777215,
        // which a float holds exactly; divided by 8388608 and lowered by 1 this runs from -1 to
        // just below 1. The fixed start value gives each run the same samples.
        state = state * 1664525u + 1013904223u;
        return amplitude * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
    }

private:
    uint32_t state = 12345u;
};

// The PARAM values of a state blob, by identifier.
std::map<std::string, double> stateValues (const std::string& blob)
{
    std::map<std::string, double> values;
    for (auto* id : ParameterIds::all)
    {
        // A plain text search, so the value attribute has to follow the id directly. For <PARAM
        // id="x" value="0.25"/>, strtod starts behind the opening quote, stops at the closing one
        // and yields 0.25. An identifier that is not found is left out of the map, so a gap shows
        // in its size.
        const auto key = std::string ("<PARAM id=\"") + id + "\" value=\"";
        const auto at = blob.find (key);
        if (at != std::string::npos)
            values[id] = std::strtod (blob.c_str() + at + key.size(), nullptr);
    }
    return values;
}

//==============================================================================
using GetFactoryProc = IPluginFactory*(PLUGIN_API*)();
using ModuleProc = bool (PLUGIN_API*)();

// What differs between the two classes the factory offers. secondWord is the second of the four
// 32-bit words of the class identifier; the other three are the same for both.
struct ClassExpectation
{
    const char* category;
    uint32 secondWord;
};

// Checks what the factory says about itself and its classes, and returns the two class identifiers
// through the array parameters. They are the ones the factory reported, not the expected ones, so
// main can still try to create the classes after a mismatch.
void checkFactory (host::Checks& checks, IPluginFactory& factory, TUID componentCid, TUID controllerCid)
{
    checks.section ("factory");

    PFactoryInfo info;
    checks.expect (factory.getFactoryInfo (&info) == kResultOk, "getFactoryInfo succeeds");
    checks.expectEqual (fixedString (info.vendor), std::string ("Orlith"), "factory vendor");
    checks.expectEqual (fixedString (info.url), std::string ("https://orlith.com"), "factory URL");
    checks.expectEqual (fixedString (info.email), std::string(), "factory e-mail");
    // Compared as a whole and not bit by bit, so a further flag beside kUnicode fails too.
    checks.expectEqual (info.flags, static_cast<int32> (PFactoryInfo::kUnicode), "factory flags are Unicode");

    constexpr uint32 manufacturer = 0x4f726c68; // 'Orlh'
    constexpr uint32 plugin = 0x4e6d6272;       // 'Nmbr'
    // The position in this table is the index asked of the factory: the audio effect class must
    // come first and the controller second. The copy at the end of the loop depends on the same
    // order.
    const ClassExpectation expected[] = { { kVstAudioEffectClass, 0x9182FAEB },
                                          { kVstComponentControllerClass, 0x1234ABCD } };

    checks.expectEqual (factory.countClasses(), 2, "factory class count");

    // Both interfaces are optional extensions of IPluginFactory. If one is missing, that is
    // recorded once below and its block in the loop is skipped, since there is nothing to call.
    auto factory2 = query<IPluginFactory2> (&factory, IPluginFactory2_iid);
    auto factory3 = query<IPluginFactory3> (&factory, IPluginFactory3_iid);
    checks.expect (factory2 && factory3, "factory offers IPluginFactory2 and IPluginFactory3");

    for (int32 i = 0; i < 2; ++i)
    {
        const auto& want = expected[i];
        const auto label = std::string ("class ") + std::to_string (i) + " ";
        // INLINE_UID arranges the four words into the 16 bytes as the SDK does for the platform,
        // so the byte-wise comparison below sees the same layout as the plug-in's identifier.
        const TUID expectedCid = INLINE_UID (0xABCDEF01, want.secondWord, manufacturer, plugin);

        PClassInfo basic;
        checks.expect (factory.getClassInfo (i, &basic) == kResultOk, label + "getClassInfo");
        checks.expect (sameUid (basic.cid, expectedCid), label + "identifier derived from Orlh/Nmbr");
        checks.expectEqual (fixedString (basic.category), std::string (want.category), label + "category");
        checks.expectEqual (fixedString (basic.name), std::string ("Nimbara"), label + "name");
        checks.expectEqual (basic.cardinality, static_cast<int32> (PClassInfo::kManyInstances), label + "cardinality");

        if (factory2)
        {
            PClassInfo2 info;
            checks.expect (factory2->getClassInfo2 (i, &info) == kResultOk, label + "getClassInfo2");
            checks.expectEqual (fixedString (info.subCategories), std::string ("Fx|Reverb"), label + "sub-categories");
            checks.expectEqual (fixedString (info.vendor), std::string ("Orlith"), label + "vendor");
            checks.expectEqual (fixedString (info.version), std::string (NIMBARA_VERSION), label + "version");
            checks.expectEqual (fixedString (info.sdkVersion), std::string (kVstVersionString), label + "SDK version");
            checks.expectEqual (info.classFlags, 0u, label + "class flags");
        }

        if (factory3)
        {
            PClassInfoW wide;
            checks.expect (factory3->getClassInfoUnicode (i, &wide) == kResultOk, label + "getClassInfoUnicode");
            checks.expect (sameUid (wide.cid, expectedCid), label + "Unicode identifier");
            checks.expectEqual (toUtf8 (wide.name), std::string ("Nimbara"), label + "Unicode name");
            checks.expectEqual (toUtf8 (wide.vendor), std::string ("Orlith"), label + "Unicode vendor");
            checks.expectEqual (toUtf8 (wide.version), std::string (NIMBARA_VERSION), label + "Unicode version");
            checks.expectEqual (fixedString (wide.subCategories), std::string ("Fx|Reverb"),
                                label + "Unicode sub-categories");
        }

        // Index 0 is the component and index 1 the controller; main creates its objects from these
        // bytes.
        std::memcpy (i == 0 ? componentCid : controllerCid, basic.cid, sizeof (TUID));
    }
}

void checkVersionResource (host::Checks& checks, const std::filesystem::path& dll)
{
    checks.section ("resources");

    checks.expect (host::hasModuleManifest (dll), "the module carries the application manifest");

    const host::VersionResource resource (dll);
    // Without the resource, each field below would be zero or empty and add a failure with the
    // same cause.
    if (! checks.expect (resource.present, "the module carries a version resource"))
        return;

    // The project's version, major.minor in the high word and patch.0 in the low one.
    checks.expectEqual (resource.fixed.dwFileVersionMS,
                        static_cast<DWORD> ((NIMBARA_VERSION_MAJOR << 16) | NIMBARA_VERSION_MINOR),
                        "fixed file version major.minor (high word)");
    // For a version 1.2.3 the word checked above is 0x00010002 and this one is 0x00030000.
    checks.expectEqual (resource.fixed.dwFileVersionLS, static_cast<DWORD> (NIMBARA_VERSION_PATCH << 16),
                        "fixed file version patch.0 (low word)");
    // The numeric product version is expected to be zero although the ProductVersion string below
    // carries the project's version; the two are separate entries of the resource.
    checks.expectEqual (resource.fixed.dwProductVersionMS, 0ul, "fixed product version 0.0 (high word)");
    checks.expectEqual (resource.fixed.dwProductVersionLS, 0ul, "fixed product version .0.0 (low word)");
    // These two values also select the string table that string() reads: 0x0409 and 1252, which is
    // 0x04E4, give the block name 040904E4. If they were wrong, the lookups below would use that
    // other name.
    checks.expectEqual (resource.language, static_cast<WORD> (0x0409), "language US English");
    checks.expectEqual (resource.codePage, static_cast<WORD> (1252), "code page 1252");
    checks.expectEqual (resource.string (L"CompanyName"), std::string ("Orlith"), "CompanyName");
    checks.expectEqual (resource.string (L"FileDescription"), std::string ("Nimbara"), "FileDescription");
    checks.expectEqual (resource.string (L"FileVersion"), std::string (NIMBARA_VERSION), "FileVersion");
    checks.expectEqual (resource.string (L"ProductName"), std::string ("Nimbara"), "ProductName");
    checks.expectEqual (resource.string (L"ProductVersion"), std::string (NIMBARA_VERSION), "ProductVersion");
}

void checkBuses (host::Checks& checks, Vst::IComponent& component)
{
    checks.section ("buses");

    checks.expectEqual (component.getBusCount (Vst::kAudio, Vst::kInput), 1, "one audio input bus");
    checks.expectEqual (component.getBusCount (Vst::kAudio, Vst::kOutput), 1, "one audio output bus");
    checks.expectEqual (component.getBusCount (Vst::kEvent, Vst::kInput), 0, "no event input bus");
    checks.expectEqual (component.getBusCount (Vst::kEvent, Vst::kOutput), 0, "no event output bus");

    for (auto direction : { Vst::kInput, Vst::kOutput })
    {
        const std::string name = direction == Vst::kInput ? "Input" : "Output";
        Vst::BusInfo info {};
        // After a failed call info holds its initial zeros, so the remaining checks for this
        // direction are skipped.
        if (! checks.expect (component.getBusInfo (Vst::kAudio, direction, 0, info) == kResultOk, name + " bus info"))
            continue;
        checks.expectEqual (toUtf8 (info.name), name, name + " bus name");
        checks.expectEqual (info.channelCount, 2, name + " bus is stereo");
        checks.expectEqual (info.busType, static_cast<Vst::BusType> (Vst::kMain), name + " bus is a main bus");
        // Tests the one bit, so the bus may carry other flags as well.
        checks.expect ((info.flags & Vst::BusInfo::kDefaultActive) != 0, name + " bus active by default");
    }
}

// Lists the parameters; returns the host bypass identifier if one was found.
std::optional<Vst::ParamID> checkParameters (host::Checks& checks, Vst::IEditController& controller)
{
    checks.section ("parameters");

    const auto count = controller.getParameterCount();
    checks.expectEqual (count, ParameterIds::count + 1, "sixteen parameters plus the host bypass");

    // Filled from the flag and not from the position, so the processing checks can still run if
    // the bypass sits elsewhere in the list. With several flagged parameters the last one is kept,
    // and the count below reports the error.
    std::optional<Vst::ParamID> bypassId;
    int bypassFlags = 0;

    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo info {};
        if (! checks.expect (controller.getParameterInfo (i, info) == kResultOk, "getParameterInfo " + std::to_string (i)))
            continue;

        if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
        {
            ++bypassFlags;
            bypassId = info.id;
        }

        // Indices 0 to 15 must follow the order of ParameterIds::all, which also pairs them with
        // parameterNames. Index 16 is the host bypass; the bounds test keeps a longer list from
        // reading past the two arrays.
        if (i < ParameterIds::count)
        {
            const std::string id = ParameterIds::all[i];
            checks.expectEqual (toUtf8 (info.title), std::string (parameterNames[i]), "title of " + id);
            checks.expectEqual (info.id, frameworkParamId (ParameterIds::all[i]), "identifier of " + id);
            checks.expect ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0, id + " is automatable");
            // The plug-in's own last parameter is titled "Bypass" as well, so the title cannot
            // tell it from the host bypass; this flag does.
            checks.expect ((info.flags & Vst::ParameterInfo::kIsBypass) == 0, id + " is not the host bypass");
        }
        else
        {
            checks.expectEqual (toUtf8 (info.title), std::string ("Bypass"), "host bypass title");
            checks.expectEqual (info.id, hostBypassId, "host bypass identifier 'byps'");
            checks.expect ((info.flags & Vst::ParameterInfo::kIsBypass) != 0, "host bypass flagged kIsBypass");
            // A step count of 1 means two states, off and on; 0 would mean a continuous parameter.
            checks.expectEqual (info.stepCount, 1, "host bypass is a switch");
        }
    }

    checks.expectEqual (bypassFlags, 1, "exactly one parameter flagged as the host bypass");

    auto units = query<Vst::IUnitInfo> (&controller, Vst::IUnitInfo_iid);
    if (checks.expect (static_cast<bool> (units), "controller offers IUnitInfo"))
    {
        checks.expectEqual (units->getUnitCount(), 1, "only the root unit");
        checks.expectEqual (units->getProgramListCount(), 1, "one program list");
        Vst::ProgramListInfo list {};
        if (units->getProgramListInfo (0, list) == kResultOk)
        {
            checks.expectEqual (list.programCount, 1, "one program");
            Vst::String128 name {};
            // Put there so that a getProgramName that writes nothing is caught: the name must have
            // been emptied by the call, not be empty from the start.
            name[0] = 'x';
            units->getProgramName (list.id, 0, name);
            checks.expectEqual (toUtf8 (name), std::string(), "the program has no name");
        }
    }

    return bypassId;
}

void checkProcessing (host::Checks& checks, Vst::IAudioProcessor& processor, const std::optional<Vst::ParamID>& bypassId)
{
    checks.section ("processing");

    checks.expectEqual (processor.getLatencySamples(), 0u, "latency 0 samples");
    // 30 s at 48000 Hz is 1440000 samples.
    checks.expectEqual (processor.getTailSamples(), static_cast<uint32> (30 * sampleRate), "tail 30 s");

    Processing processing (processor);

    // Fully wet, so the output is the reverb alone.
    ParameterChanges wet;
    // Sent in a block of its own, so the mix is already set when the measured input begins. The
    // value is normalised, with 1.0 as the top of the range.
    wet.set (frameworkParamId (ParameterIds::wetDry), 1.0);
    checks.expect (processing.applyChanges (wet), "process applies parameter changes");

    // A 100 ms noise burst, then silence, four seconds in all.
    const auto total = static_cast<size_t> (4.0 * sampleRate);
    // 4800 samples of noise in a total of 192000. Everything after them is zero, so output from
    // later on has to come from the reverb.
    const auto burst = static_cast<size_t> (0.1 * sampleRate);
    std::vector<float> inL (total, 0.0f), inR (total, 0.0f), outL, outR;
    Noise noise;
    for (size_t i = 0; i < burst; ++i)
    {
        inL[i] = noise.next (0.5f);
        inR[i] = noise.next (0.5f);
    }

    bool processed = true;
    // 192000 / 512 is exactly 375 blocks, so no input is left over. The call stands before the &&
    // on purpose: after a failure the remaining blocks still run and the output keeps its full
    // length.
    for (size_t at = 0; at + blockSize <= total; at += blockSize)
        processed = processing.block (inL.data() + at, inR.data() + at, nullptr, outL, outR) && processed;
    checks.expect (processed, "every block processed");

    // Checked on each sample, because one NaN would turn the sums in rms into NaN, and comparisons
    // with NaN are false without saying why.
    const auto finite = std::all_of (outL.begin(), outL.end(), [] (float x) { return std::isfinite (x); })
                        && std::all_of (outR.begin(), outR.end(), [] (float x) { return std::isfinite (x); });
    checks.expect (finite, "output is finite");

    const auto at = [] (double seconds) { return static_cast<size_t> (seconds * sampleRate); };
    // Uniform noise of amplitude 0.5 has an rms near 0.29, so the 0.05 below asks for about 0.014
    // over the first half second, and the 0.005 for about 0.0014 in the early tail. Both limits
    // follow the measured input instead of being fixed.
    const auto inputLevel = rms (inL, inR, 0, burst);
    checks.expect (rms (outL, outR, 0, at (0.5)) > inputLevel * 0.05, "the burst comes out");
    const auto earlyTail = rms (outL, outR, at (0.5), at (1.0));
    // Ends at 3.9 s, inside the 4 s that were rendered. Comparing this stretch with the early one
    // shows decay without assuming a particular decay time.
    const auto lateTail = rms (outL, outR, at (3.0), at (3.9));
    std::printf ("   burst rms %.4f, tail rms 0.5-1.0 s %.6f, 3.0-3.9 s %.8f\n", inputLevel, earlyTail, lateTail);
    checks.expect (earlyTail > inputLevel * 0.005, "the output rings on 0.4 s after the burst (reverberates)");
    checks.expect (lateTail < earlyTail, "the tail decays");

    // The rest needs an identifier to send; *bypassId on an empty optional would be undefined.
    if (! checks.expect (bypassId.has_value(), "host bypass found"))
        return;

    // Host bypass engaged: the input passes unchanged from the block that engages it.
    ParameterChanges engage;
    engage.set (*bypassId, 1.0);
    bool identical = true;
    for (int block = 0; block < 8; ++block)
    {
        std::vector<float> left (blockSize), right (blockSize), resultL, resultR;
        for (int i = 0; i < blockSize; ++i)
        {
            left[(size_t)i] = noise.next (0.8f);
            right[(size_t)i] = noise.next (0.8f);
        }
        // The change is sent with the first block alone; the other seven show that the plug-in
        // keeps it. The comparison is exact, so a remaining tail, a fade or a gain applied to the
        // input would fail it.
        processing.block (left.data(), right.data(), block == 0 ? &engage : nullptr, resultL, resultR);
        identical = identical && resultL == left && resultR == right;
    }
    checks.expect (identical, "with the host bypass engaged the output equals the input");

    // Released again, the plug-in processes: a fully wet output is not the input.
    ParameterChanges release;
    release.set (*bypassId, 0.0);
    std::vector<float> left, right, resultL, resultR;
    // block appends to resultL and resultR, which live outside this loop, so after four rounds
    // they hold 2048 samples each, as long as left and right.
    for (int block = 0; block < 4; ++block)
    {
        std::vector<float> blockL (blockSize), blockR (blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            blockL[(size_t)i] = noise.next (0.8f);
            blockR[(size_t)i] = noise.next (0.8f);
        }
        processing.block (blockL.data(), blockR.data(), block == 0 ? &release : nullptr, resultL, resultR);
        left.insert (left.end(), blockL.begin(), blockL.end());
        right.insert (right.end(), blockR.begin(), blockR.end());
    }
    // Silence would also differ from the input, so the level must be above zero as well.
    checks.expect ((resultL != left || resultR != right) && rms (resultL, resultR, 0, resultL.size()) > 0.0,
                   "with the host bypass released the plug-in processes again");
}

// Saves a state, changes the same parameters, restores the state and saves again, comparing both
// the controller's values and the two saved texts. Values are set by processing blocks, so the
// component must be active and set up when this is called.
void checkState (host::Checks& checks, Vst::IComponent& component, Vst::IEditController& controller,
                 Vst::IAudioProcessor& processor)
{
    checks.section ("state");

    Processing processing (processor);
    const auto decayId = frameworkParamId (ParameterIds::decaySec);
    const auto modeId = frameworkParamId (ParameterIds::mode);
    const auto epicId = frameworkParamId (ParameterIds::epicEngine);

    // Normalised values. The second set below differs from this one in all three parameters, so a
    // setState that did nothing would be noticed.
    ParameterChanges saved;
    saved.set (decayId, 0.25);
    saved.set (modeId, 1.0);
    saved.set (epicId, 0.4);
    processing.applyChanges (saved);

    MemoryStream first;
    checks.expect (component.getState (&first) == kResultOk, "getState succeeds");
    const auto savedValues = stateValues (first.text());
    checks.expectEqual (savedValues.size(), static_cast<size_t> (ParameterIds::count),
                        "the state holds every parameter as PARAM");
    checks.expect (first.text().find ("<Parameters") != std::string::npos, "the state is the Parameters tree");
    // The state stores plain values: the mode was set to 1.0 normalised, the top of its range, and
    // is saved as 2.0. The count test protects at(), which throws for a missing key.
    if (savedValues.count (ParameterIds::mode) != 0)
        checks.expectEqual (savedValues.at (ParameterIds::mode), 2.0, "saved mode is Cave");

    // The controller reads the values from the processor; values snap to their parameter's step.
    first.rewind();
    controller.setComponentState (&first);
    // Read back because of the snapping: the restored values are later compared with these and not
    // with 0.25 and 0.4. The limit of 0.01 allows for the distance to the nearest step.
    const auto savedDecay = controller.getParamNormalized (decayId);
    const auto savedEpic = controller.getParamNormalized (epicId);
    checks.expect (std::abs (savedDecay - 0.25) < 0.01 && std::abs (savedEpic - 0.4) < 0.01,
                   "the controller follows the processor's values");

    // Change everything we saved, then restore.
    ParameterChanges other;
    other.set (decayId, 0.9);
    other.set (modeId, 0.0);
    other.set (epicId, 0.0);
    processing.applyChanges (other);

    first.rewind();
    checks.expect (component.setState (&first) == kResultOk, "setState succeeds");
    // setState has moved the position, and the controller has to read the same state from its
    // start. Component and controller are separate objects, so each is given the state on its own.
    first.rewind();
    controller.setComponentState (&first);

    const auto matches = [] (double a, double b) { return std::abs (a - b) < 1.0e-5; };
    checks.expect (matches (controller.getParamNormalized (decayId), savedDecay), "decay restored");
    checks.expect (matches (controller.getParamNormalized (modeId), 1.0), "mode restored");
    checks.expect (matches (controller.getParamNormalized (epicId), savedEpic), "epic engine restored");

    MemoryStream second;
    component.getState (&second);
    const auto restoredValues = stateValues (second.text());
    bool same = restoredValues.size() == savedValues.size();
    // Equal sizes together with each saved identifier being found mean that both maps have the
    // same keys.
    for (const auto& [id, value] : savedValues)
    {
        const auto found = restoredValues.find (id);
        // The tolerance grows with values above 1: 0.2 for 20000, but 0.00001 for 0.5. The test
        // for end() comes first in the chain, so a missing entry is not dereferenced.
        same = same && found != restoredValues.end()
               && std::abs (found->second - value) <= 1.0e-5 * std::max (1.0, std::abs (value));
    }
    checks.expect (same, "a restored state saves the same values again");
}

// The host's side of a view: a resize the view asks for is granted by resizing the host's
// window and telling the view its new size, as hosts do.
class PlugFrame : public IPlugFrame
{
public:
    // Keeps a reference, so the window must outlive the frame; checkEditor declares the window
    // first.
    explicit PlugFrame (const host::HostWindow& w) : window (w) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery (this, iid, IPlugFrame_iid, obj);
    }
    HOST_OBJECT_REFCOUNT

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;
        // Recorded before it is granted, so the request is counted whatever onSize returns. The
        // host window is resized before the view is told, so it already has the room when the view
        // lays itself out. onSize runs inside the view's own call to resizeView.
        requests.push_back (*newSize);
        window.setSize (newSize->getWidth(), newSize->getHeight());
        return view->onSize (newSize);
    }

    std::vector<ViewRect> requests;

private:
    const host::HostWindow& window;
};

// Compares views by size alone: the position of the rectangle does not show in the text.
std::string describe (const ViewRect& r) { return std::to_string (r.getWidth()) + " x " + std::to_string (r.getHeight()); }

// Unset, empty or starting with '0' means no; "1" or "yes" means yes.
bool displayRequired()
{
    const auto* value = std::getenv ("NIMBARA_REQUIRE_DISPLAY");
    return value != nullptr && *value != 0 && *value != '0';
}

// Where the screen shows the canvas in the host's window: the left column's card starts 16 design
// pixels in and the right column's ends 16 before the canvas's end, with equal bars either side
// of a wider window, and the background reaches every corner.
void probeCanvas (host::Checks& checks, const host::HostWindow& window, int canvasWidth, const std::string& name)
{
    // The probe reads the real screen, so the window is repainted first and the messages that
    // follow are served before the picture is taken.
    window.redraw();
    host::pumpMessages (100);
    const host::ScreenPicture picture (window.get());
    // A picture that could not be taken has no pixels, and the corner probes would index into the
    // empty vector.
    if (! checks.expect (! picture.pixels.empty(), name + ": the screen can be read back"))
        return;
    host::offerScreenshot (picture, "vst3-" + name);

    const auto scale = canvasWidth / 1120.0;
    // For a 2000-wide window and a canvas of 1120 this is 440 + 16 = 456; for a canvas of 2240
    // that fills its window, scale is 2, the margin 32 and the probed row 600.
    const auto margin = (picture.width - canvasWidth) / 2 + 16 * scale;
    const auto [left, right] = picture.cardEdges ((int)(300 * scale));
    std::printf ("   %s: window %d x %d, cards start %d px from the left and end %d px from the right (expected %.0f)\n",
                 name.c_str(), picture.width, picture.height, left, picture.width - 1 - right, margin);
    // cardEdges returns -1 for an edge it does not find. The smallest margin probed here is 12, so
    // that result falls outside the 1.5 pixels allowed for rounding and fails the check.
    checks.expect (std::abs (left - margin) <= 1.5 && std::abs (picture.width - 1 - right - margin) <= 1.5,
                   name + ": the canvas sits centred with equal side bars");
    checks.expect (picture.cornersOutsideTheBackground().empty(), name + ": the background fills the whole window");
}

void checkEditor (host::Checks& checks, Vst::IEditController& controller)
{
    checks.section ("editor");

    // Larger than 2240 x 1360, the biggest size shown below. It is declared first and so destroyed
    // last, after the frame and the view that use it.
    host::HostWindow window (2300, 1400);
    if (window.get() == nullptr)
    {
        std::printf ("   SKIPPED: no display, the system cannot create a window (under Wine: no X display)\n");
        // A missing display counts as a passed check unless the environment demands one, so a
        // machine without a screen can still finish with exit code 0.
        checks.expect (! displayRequired(), "a window can be created (NIMBARA_REQUIRE_DISPLAY is set)");
        return;
    }
    host::pumpMessages (100);
    // The count includes the host's own window and whatever the plug-in has opened so far; the
    // check at the end expects the same number again.
    const auto windowsBefore = host::countThreadWindows();

    Ref<IPlugView> view (controller.createView (Vst::ViewType::kEditor));
    if (! checks.expect (static_cast<bool> (view), "createView (\"editor\") returns a view"))
        return;

    checks.expect (view->isPlatformTypeSupported (kPlatformTypeHWND) == kResultTrue, "the view supports HWND");
    checks.expect (view->canResize() == kResultTrue, "canResize");

    ViewRect size;
    checks.expect (view->getSize (&size) == kResultTrue, "getSize");
    std::printf ("   getSize before attaching: %s\n", describe (size).c_str());
    checks.expectEqual (describe (size), std::string ("1120 x 680"), "the view's first size is the design size");

    PlugFrame frame (window);
    checks.expect (view->setFrame (&frame) == kResultOk, "setFrame");
    // The host window takes the view's size before the view is attached, so the child window fits
    // from the start.
    window.setSize (size.getWidth(), size.getHeight());
    if (! checks.expect (view->attached (window.get(), kPlatformTypeHWND) == kResultOk, "attached to an HWND"))
    {
        // frame is declared after view and is therefore destroyed before it; the view has to drop
        // its pointer before this return.
        view->setFrame (nullptr);
        return;
    }
    host::pumpMessages();
    checks.expectEqual (window.children().size(), (size_t)1, "the view puts one child window into the host's");

    // Window sizes a user or host might ask for, and what checkSizeConstraint lets through.
    const struct
    {
        // The results keep the ratio 1120 : 680 and stay between 840 x 510 and 2240 x 1360. 1500 x
        // 1500 is limited by its width: 1500 * 680 / 1120 = 910.7, rounded to 911. 2000 x 680 is
        // limited by its height and becomes 1120 x 680.
        int width, height;
        const char* expected;
    } constraints[] = {
        { 2000, 680, "1120 x 680" },   { 1500, 1500, "1500 x 911" }, { 100, 100, "840 x 510" },
        { 5000, 5000, "2240 x 1360" }, { 840, 510, "840 x 510" },    { 1120, 680, "1120 x 680" },
    };
    for (const auto& row : constraints)
    {
        // checkSizeConstraint changes the rectangle in place, so each row needs a fresh one.
        ViewRect asked (0, 0, row.width, row.height);
        checks.expect (view->checkSizeConstraint (&asked) == kResultTrue, "checkSizeConstraint");
        std::printf ("   checkSizeConstraint %d x %d -> %s\n", row.width, row.height, describe (asked).c_str());
        checks.expectEqual (describe (asked), std::string (row.expected),
                            "checkSizeConstraint " + std::to_string (row.width) + " x " + std::to_string (row.height));
    }

    // The host resizes its window and tells the view; the last one ignores the ratio.
    const struct
    {
        const char* name;
        int width, height, canvasWidth;
    } sizes[] = {
        { "100", 1120, 680, 1120 },
        { "75", 840, 510, 840 },
        { "200", 2240, 1360, 2240 },
        { "host-2000x680", 2000, 680, 1120 },
    };
    for (const auto& row : sizes)
    {
        // Window first, view second, the same order as in PlugFrame::resizeView. onSize must
        // accept 2000 x 680 although checkSizeConstraint would turn it into 1120 x 680: a host may
        // not ask first, and the canvas then stays 1120 wide between two bars.
        window.setSize (row.width, row.height);
        ViewRect rect (0, 0, row.width, row.height);
        checks.expect (view->onSize (&rect) == kResultTrue, std::string ("onSize ") + row.name);
        host::pumpMessages();

        ViewRect now;
        view->getSize (&now);
        // Starts at zero, so a missing child window shows up as a failed size check below and not
        // as an access to an empty list.
        RECT child {};
        const auto children = window.children();
        if (! children.empty())
            GetClientRect (children.front(), &child);
        std::printf ("   onSize %d x %d: getSize %s, plug-in window %ld x %ld\n", row.width, row.height,
                     describe (now).c_str(), child.right, child.bottom);
        checks.expectEqual (describe (now), describe (rect), std::string ("getSize after onSize ") + row.name);
        checks.expect (child.right == row.width && child.bottom == row.height,
                       std::string ("the plug-in window fills the host's at ") + row.name);
        probeCanvas (checks, window, row.canvasWidth, row.name);
    }

    // A content scale from the host scales the view once: 2 doubles the design size, not more.
    {
        // The loop above ended at 2000 x 680; the scale test starts from the design size so that
        // doubling has a known result.
        ViewRect rect (0, 0, 1120, 680);
        window.setSize (1120, 680);
        view->onSize (&rect);
        host::pumpMessages (100);
    }
    auto scaling = query<IPlugViewContentScaleSupport> (view.get(), IPlugViewContentScaleSupport_iid);
    if (checks.expect (static_cast<bool> (scaling), "the view offers IPlugViewContentScaleSupport"))
    {
        // Drops requests made earlier, so the number printed below belongs to the scale change.
        frame.requests.clear();
        checks.expect (scaling->setContentScaleFactor (2.0f) == kResultTrue, "setContentScaleFactor (2)");
        host::pumpMessages();
        ViewRect scaled;
        view->getSize (&scaled);
        std::printf ("   content scale 2: getSize %s, %zu resize request(s)%s%s\n", describe (scaled).c_str(),
                     frame.requests.size(), frame.requests.empty() ? "" : ", last ",
                     frame.requests.empty() ? "" : describe (frame.requests.back()).c_str());
        // A scale applied twice, for instance in the view and again through the granted resize,
        // would give 4480 x 2720.
        checks.expectEqual (describe (scaled), std::string ("2240 x 1360"), "content scale 2 doubles the view once");
        probeCanvas (checks, window, 2240, "scale2");

        checks.expect (scaling->setContentScaleFactor (1.0f) == kResultTrue, "setContentScaleFactor (1)");
        host::pumpMessages();
        view->getSize (&scaled);
        std::printf ("   content scale 1: getSize %s\n", describe (scaled).c_str());
        checks.expectEqual (describe (scaled), std::string ("1120 x 680"), "content scale 1 restores the design size");
    }

    // Closing leaves neither the embedded window nor any other window behind.
    checks.expect (view->removed() == kResultOk, "removed");
    view->setFrame (nullptr);
    // scaling holds a reference to the same view object, so both have to be released before the
    // view can go away. The messages served afterwards let windows that close with a delay
    // disappear before they are counted.
    scaling.reset();
    view.reset();
    host::pumpMessages (100);
    checks.expect (window.children().empty(), "no plug-in window is left in the host's window");
    checks.expectEqual (host::countThreadWindows(), windowsBefore, "no top-level window is left behind");
}

// existedBefore affects the printed line, not the verdict: it tells a reader of the log whether
// the folder was there before this run.
void checkBankFolder (host::Checks& checks, const std::filesystem::path& appData, bool existedBefore)
{
    checks.section ("bank folder");

    const auto folder = appData / "Orlith" / "Kestrune Series" / "Nimbara";
    std::printf ("   %s (%s before the plug-in ran)\n", host::utf8 (folder.wstring()).c_str(),
                 existedBefore ? "present" : "absent");

    // With an error_code, is_directory returns false for a path it cannot examine instead of
    // throwing and ending the run without a summary.
    std::error_code error;
    checks.expect (std::filesystem::is_directory (folder, error), "the bank folder exists in roaming application data");

    // The factory bank holds its five presets, the user bank none.
    const std::pair<const char*, int> banks[] = { { "Factory", 5 }, { "User", 0 } };
    for (const auto& [name, presets] : banks)
    {
        const auto file = folder / (std::string (name) + ".nmbk");
        std::ifstream stream (file, std::ios::binary);
        // A file that cannot be opened gives an empty text here, not an error.
        const std::string text ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());

        int count = 0;
        // The space in the search text keeps longer tag names that begin with Preset from being
        // counted. Starting again at at + 1 moves past the match just found, so the loop ends.
        for (auto at = text.find ("<Preset "); at != std::string::npos; at = text.find ("<Preset ", at + 1))
            ++count;

        const auto label = std::string (name) + ".nmbk";
        // This is the check that catches a missing User bank: its expected count is 0, which an
        // empty text would satisfy too.
        checks.expect (text.find (std::string ("<NimbaraBank name=\"") + name + "\"") != std::string::npos,
                       label + " exists and is the " + name + " bank");
        checks.expectEqual (count, presets, label + " preset count");
    }
}
} // namespace

//==============================================================================
int main (int argc, char** argv)
{
    host::Checks checks;

    if (argc != 2)
    {
        std::printf ("usage: %s <Nimbara.vst3 bundle>\n", argv[0]);
        return 2;
    }

    const std::filesystem::path bundle (argv[1]);
    // The place of a 64-bit Windows binary inside a VST3 bundle, which is a folder; the file in it
    // has the bundle's name.
    const auto dll = bundle / "Contents" / "x86_64-win" / "Nimbara.vst3";
    const auto appData = host::roamingAppData();
    checks.expect (! appData.empty(), "the roaming application-data folder is known");
    // Has to be asked before the module is loaded, because the plug-in may create the folder while
    // it runs.
    const auto bankFolderExisted = std::filesystem::exists (appData / "Orlith" / "Kestrune Series" / "Nimbara");

    checks.section ("module");
    {
        host::Module module (dll);
        if (! checks.expect (module.isLoaded(), "LoadLibrary loads " + host::utf8 (dll.wstring())))
            return checks.finish ("nimbara-vst3-host");

        const auto getFactory = module.symbol<GetFactoryProc> ("GetPluginFactory");
        const auto initDll = module.symbol<ModuleProc> ("InitDll");
        const auto exitDll = module.symbol<ModuleProc> ("ExitDll");
        checks.expect (getFactory != nullptr, "exports GetPluginFactory");
        checks.expect (initDll != nullptr, "exports InitDll");
        checks.expect (exitDll != nullptr, "exports ExitDll");
        // Each of the three is called below, so a missing one ends the run with the failures
        // recorded so far.
        if (getFactory == nullptr || initDll == nullptr || exitDll == nullptr)
            return checks.finish ("nimbara-vst3-host");

        checks.expect (initDll(), "InitDll returns true");

        {
            // The block around this line ends before ExitDll is called: the references inside it
            // are released while the DLL is still initialised and loaded. Module unloads it
            // afterwards, at the end of the outer block.
            Ref<IPluginFactory> factory (getFactory());
            if (! checks.expect (static_cast<bool> (factory), "GetPluginFactory returns a factory"))
                return checks.finish ("nimbara-vst3-host");

            TUID componentCid {}, controllerCid {};
            checkFactory (checks, *factory, componentCid, controllerCid);

            HostApplication hostApplication;
            // The reference to IPluginFactory3 lasts for this if statement. A factory without the
            // interface is used without a host context.
            if (auto factory3 = query<IPluginFactory3> (factory.get(), IPluginFactory3_iid))
                factory3->setHostContext (&hostApplication);

            checks.section ("component and controller");
            Ref<Vst::IComponent> component;
            // The return code is not looked at; the Ref stays empty on failure, and the next check
            // tests that.
            factory->createInstance (componentCid, Vst::IComponent_iid, component.out());
            if (! checks.expect (static_cast<bool> (component), "the factory creates the audio module class"))
                return checks.finish ("nimbara-vst3-host");
            checks.expect (component->initialize (&hostApplication) == kResultOk, "component initialises");

            TUID reportedController {};
            // A host finds the controller through the component, so this identifier must match the
            // one the factory lists for its controller class.
            checks.expect (component->getControllerClassId (reportedController) == kResultOk
                               && sameUid (reportedController, controllerCid),
                           "the component names the controller class");

            Ref<Vst::IEditController> controller;
            factory->createInstance (controllerCid, Vst::IEditController_iid, controller.out());
            if (! checks.expect (static_cast<bool> (controller), "the factory creates the controller class"))
                return checks.finish ("nimbara-vst3-host");
            checks.expect (controller->initialize (&hostApplication) == kResultOk, "controller initialises");

            ComponentHandler handler;
            controller->setComponentHandler (&handler);

            auto componentPoint = query<Vst::IConnectionPoint> (component.get(), Vst::IConnectionPoint_iid);
            auto controllerPoint = query<Vst::IConnectionPoint> (controller.get(), Vst::IConnectionPoint_iid);
            if (componentPoint && controllerPoint)
            {
                // Each side has to learn of the other, so connecting takes two calls. It happens
                // after both are initialised and is undone in the same way before they are
                // terminated.
                componentPoint->connect (controllerPoint.get());
                controllerPoint->connect (componentPoint.get());
            }
            checks.expect (componentPoint && controllerPoint, "component and controller connect");

            {
                // Brings the controller to the processor's starting values, as a host does after
                // creating the pair. The stream must be rewound because getState leaves it at its
                // end.
                MemoryStream initial;
                component->getState (&initial);
                initial.rewind();
                controller->setComponentState (&initial);
            }

            checkBuses (checks, *component);
            const auto bypassId = checkParameters (checks, *controller);

            auto processor = query<Vst::IAudioProcessor> (component.get(), Vst::IAudioProcessor_iid);
            if (checks.expect (static_cast<bool> (processor), "component offers IAudioProcessor"))
            {
                checks.expect (processor->canProcessSampleSize (Vst::kSample32) == kResultOk, "32-bit processing");
                // The maximum block size and rate that the processing checks keep to. The setup is
                // given while the component is inactive, followed by the buses, setActive and
                // setProcessing; the shutdown below reverses the last two.
                Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
                checks.expect (processor->setupProcessing (setup) == kResultOk, "setupProcessing");
                // Hosts activate the buses that ask for it.
                checks.expect (component->activateBus (Vst::kAudio, Vst::kInput, 0, true) == kResultOk
                                   && component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk,
                               "activateBus");
                checks.expect (component->setActive (true) == kResultOk, "setActive");
                processor->setProcessing (true);

                // These share one running processor, so settings carry over: checkProcessing
                // leaves the mix fully wet and the host bypass released, and checkState then works
                // from there.
                checkProcessing (checks, *processor, bypassId);
                checkState (checks, *component, *controller, *processor);
                checkEditor (checks, *controller);

                processor->setProcessing (false);
                component->setActive (false);
            }

            if (componentPoint && controllerPoint)
            {
                componentPoint->disconnect (controllerPoint.get());
                controllerPoint->disconnect (componentPoint.get());
            }
            // Reverse order of initialize. The Ref objects still hold both at this point and
            // release them at the end of the block.
            controller->terminate();
            component->terminate();
        }

        checks.expect (exitDll(), "ExitDll returns true");
    }

    // These two read files from disk and need no loaded module. Running them after the session
    // also means that bank files written during shutdown are seen.
    checkVersionResource (checks, dll);
    checkBankFolder (checks, appData, bankFolderExisted);

    return checks.finish ("nimbara-vst3-host");
}

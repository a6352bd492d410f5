/*
 * Runs the audio side of the plug-in: activation, block processing, ports, latency, tail and
 * render mode. The expected order is activate(), startProcessing(), process() for each block,
 * stopProcessing() and deactivate(), and the atomics active and processing record where the host
 * stands in it. Calls out of order are reported through hostLog, directly on the main thread and
 * through noteAudioThreadMisuse() on the audio thread. process() applies the input events, copies
 * the input into channelStorage, runs the processor there, copies the result out and sends the
 * queued events. quietSamples carries the length of the current silence from block to block, which
 * decides when the host may let the plug-in sleep.
 */
#include "Clap/ClapJuceWrapper.h"

#include <algorithm>
#include <cmath>

namespace
{
// Buffers beyond this are refused rather than allocated (about 22 s at 48 kHz, 16 MB).
constexpr uint32_t maximumBlockFrames = 1u << 20;

// Null data means the channel is absent and is treated as silence. When constant is set, data[0]
// stands for the whole block.
struct InputChannel
{
    const float* data = nullptr;
    bool constant = false;
};

InputChannel inputChannel (const clap_process& process, uint32_t channel) noexcept
{
    if (process.audio_inputs == nullptr || process.audio_inputs_count == 0)
        return {};

    const auto& port = process.audio_inputs[0];

    if (port.data32 == nullptr || channel >= port.channel_count)
        return {};

    // The mask has one bit per channel, 1 for the first and 2 for the second. Shifting a 64-bit
    // value by 64 or more is undefined, so later channels count as not constant.
    return { port.data32[channel], channel < 64 && (port.constant_mask & (uint64_t { 1 } << channel)) != 0 };
}
} // namespace

//==============================================================================
bool ClapJuceWrapper::activate (double rate, uint32_t minFrames, uint32_t maxFramesCount)
{
    hostLog.checkMainThread ("activate()");

    if (active.load())
    {
        hostLog.reportMisuse ("activate() called while the plug-in is already active");
        return false;
    }

    if (! std::isfinite (rate) || rate <= 0.0 || maxFramesCount == 0 || minFrames > maxFramesCount)
    {
        hostLog.reportMisuse ("activate() called with an invalid sample rate or frame range");
        return false;
    }

    // The limit is 1048576 frames, which also keeps the casts of frame counts to int in range.
    if (maxFramesCount > maximumBlockFrames)
    {
        hostLog.reportMisuse ("activate() asked for blocks larger than the plug-in supports");
        return false;
    }

    // Sized for the largest block here, so that process() can use the storage without allocating.
    for (auto& channel : channelStorage)
        channel.assign (maxFramesCount, 0.0f);

    sampleRate = rate;
    maxFrames = maxFramesCount;
    quietSamples = 0;

    // Must come before prepareToPlay(), so that a processor asking for its own sample rate or
    // block size there gets the new ones.
    processor->setRateAndBufferSizeDetails (rate, (int)maxFramesCount);
    processor->prepareToPlay (rate, (int)maxFramesCount);

    processing.store (false);
    active.store (true);
    return true;
}

void ClapJuceWrapper::deactivate()
{
    hostLog.checkMainThread ("deactivate()");

    if (! active.load())
    {
        hostLog.reportMisuse ("deactivate() called while the plug-in is not active");
        return;
    }

    active.store (false);
    processing.store (false);
    processor->releaseResources();
    hostLog.reportPending();
    // Passes on host values that were still waiting for a main-thread callback.
    forwardHostChangesToListeners();
}

bool ClapJuceWrapper::startProcessing()
{
    if (! active.load())
    {
        noteAudioThreadMisuse (ClapHostLog::startWhileInactive);
        return false;
    }

    // A second start is reported but still succeeds, since the plug-in is in the state the host
    // wants.
    if (processing.exchange (true))
        noteAudioThreadMisuse (ClapHostLog::startWhileProcessing);

    return true;
}

void ClapJuceWrapper::stopProcessing()
{
    if (! processing.exchange (false))
        noteAudioThreadMisuse (ClapHostLog::stopWithoutStart);
}

void ClapJuceWrapper::reset()
{
    if (! active.load())
    {
        noteAudioThreadMisuse (ClapHostLog::resetWhileInactive);
        return;
    }

    processor->reset();
    quietSamples = 0;
}

clap_process_status ClapJuceWrapper::process (const clap_process& p)
{
    if (! active.load())
    {
        noteAudioThreadMisuse (ClapHostLog::processWhileInactive);
        return CLAP_PROCESS_ERROR;
    }

    if (! processing.load())
    {
        noteAudioThreadMisuse (ClapHostLog::processWithoutStart);
        // The block is processed anyway. Setting the flag means the missing start is noted once,
        // not for every block that follows.
        processing.store (true);
    }

    const auto numFrames = p.frames_count;

    // channelStorage holds maxFrames samples per channel, so a longer block would be written past
    // its end.
    if (numFrames > maxFrames)
    {
        noteAudioThreadMisuse (ClapHostLog::processTooManyFrames);
        return CLAP_PROCESS_ERROR;
    }

    const auto hasOutput = p.audio_outputs != nullptr && p.audio_outputs_count > 0 && p.audio_outputs[0].data32 != nullptr;

    // No input port at all is accepted and plays as silence; a declared port without 32-bit data
    // is an error, and so is an output with fewer than two channels.
    if (! hasOutput || p.audio_outputs[0].channel_count < 2
        || (p.audio_inputs_count > 0 && (p.audio_inputs == nullptr || p.audio_inputs[0].data32 == nullptr)))
    {
        noteAudioThreadMisuse (ClapHostLog::processBadBuffers);
        return CLAP_PROCESS_ERROR;
    }

    const juce::ScopedValueSetter<bool> audioCall (insideAudioCall, true);

    // Values that arrive with the block take effect at its start.
    applyInputEvents (p.in_events);

    // All input is copied here before any output is written, so the host may pass the same buffers
    // for both.
    float* channels[2] = { channelStorage[0].data(), channelStorage[1].data() };
    auto inputSilent = true;

    for (uint32_t c = 0; c < 2; ++c)
    {
        auto* destination = channels[c];
        const auto source = inputChannel (p, c);

        if (source.data == nullptr)
        {
            std::fill (destination, destination + numFrames, 0.0f);
        }
        else if (source.constant)
        {
            std::fill (destination, destination + numFrames, source.data[0]);
            inputSilent = inputSilent && (numFrames == 0 || source.data[0] == 0.0f);
        }
        else
        {
            std::copy (source.data, source.data + numFrames, destination);

            // Once one channel has sounded, the scan of the other is skipped.
            if (inputSilent)
                inputSilent = std::all_of (destination, destination + numFrames, [] (float x) { return x == 0.0f; });
        }
    }

    juce::AudioBuffer<float> buffer (channels, 2, (int)numFrames);
    midi.clear();

    if (processor->isSuspended())
        buffer.clear();
    else
        processor->processBlock (buffer, midi);

    auto outputZero = true;
    auto& output = p.audio_outputs[0];

    for (uint32_t c = 0; c < output.channel_count; ++c)
    {
        auto* destination = output.data32[c];

        if (destination == nullptr)
            continue;

        if (c < 2)
        {
            std::copy (channels[c], channels[c] + numFrames, destination);

            if (outputZero)
                outputZero = std::all_of (destination, destination + numFrames, [] (float x) { return x == 0.0f; });
        }
        else
        {
            // Channels beyond the stereo pair are cleared, or the host would hear whatever the
            // buffer held before.
            std::fill (destination, destination + numFrames, 0.0f);
        }
    }

    // Claims no constant channel, which is valid for any content; a bit left over from the host
    // could describe samples that are no longer there.
    output.constant_mask = 0;

    sendOutputEvents (p.out_events);

    // Rest only when nothing can be left inside: a silent input, and an output that has been
    // exactly zero long enough for any sound still in the predelay or the tank to have shown.
    if (inputSilent && outputZero)
        quietSamples += numFrames;
    else
        quietSamples = 0;

    if (! inputSilent)
        return CLAP_PROCESS_CONTINUE;

    // The count must reach the required seconds times the sample rate. At 48 kHz each second takes
    // 48000 quiet samples, or 94 blocks of 512 frames, and one block with sound starts it again
    // from zero.
    if (quietSamples > 0 && (double)quietSamples >= quietSecondsBeforeSleep * sampleRate)
        return CLAP_PROCESS_SLEEP;

    // The input is silent but the output has not been quiet for long enough, so the host is told
    // to keep going through the tail.
    return CLAP_PROCESS_TAIL;
}

//==============================================================================
uint32_t ClapJuceWrapper::countAudioPorts (bool isInput) const { return processor->getBusCount (isInput) > 0 ? 1u : 0u; }

bool ClapJuceWrapper::getAudioPort (uint32_t index, bool isInput, clap_audio_port_info& info) const
{
    const auto* bus = processor->getBus (isInput, 0);

    if (index != 0 || bus == nullptr)
        return false;

    info = {};
    info.id = 0;
    bus->getName().copyToUTF8 (info.name, sizeof (info.name));
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = (uint32_t)bus->getNumberOfChannels();
    info.port_type = CLAP_PORT_STEREO;
    info.in_place_pair = 0; // the main port of the other direction
    return true;
}

//==============================================================================
uint32_t ClapJuceWrapper::getLatency() const { return (uint32_t)juce::jmax (0, processor->getLatencySamples()); }

uint32_t ClapJuceWrapper::getTail() const
{
    if (! active.load())
        return 0;

    const auto seconds = processor->getTailLengthSeconds();

    if (std::isnan (seconds) || seconds <= 0.0)
        return 0;

    const auto samples = std::round (seconds * sampleRate);
    // Compared as a double before the cast, because an infinite or huge tail does not fit an
    // integer; CLAP reads INT32_MAX as an endless tail. A tail of 2.5 s at 48 kHz gives 120000.
    return samples >= (double)INT32_MAX ? (uint32_t)INT32_MAX : (uint32_t)samples;
}

bool ClapJuceWrapper::setRenderMode (int32_t mode)
{
    if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
        return false;

    processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
    return true;
}

void ClapJuceWrapper::noteAudioThreadMisuse (ClapHostLog::AudioThreadMisuse kind) noexcept
{
    // The main thread is only called for when noteMisuse() returns true; deactivate() also has the
    // log report what is pending.
    if (hostLog.noteMisuse (kind))
        requestMainThreadCallback();
}

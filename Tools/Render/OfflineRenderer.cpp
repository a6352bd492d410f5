/*
 * Holds one processor, changes its settings and runs buffers through it in blocks as fast as they
 * compute. Settings stay in the processor between calls, so a later state, preset or parameter
 * call builds on the earlier ones and must come before the render it is meant for. Both render
 * methods prepare the processor, process a stereo buffer in place block by block, release the
 * processor and report the speed. Bad names and files end in a UsageError.
 */
#include "OfflineRenderer.h"
#include "Core/SafeXml.h"

#include "Core/ParameterState.h"
#include "RenderOptions.h"

#include <iostream>

OfflineRenderer::OfflineRenderer() : processor (std::make_unique<NimbaraAudioProcessor>())
{
    // Tells the processor that no audio deadline applies, before any prepare() call.
    processor->setNonRealtime (true);
}

OfflineRenderer::OfflineRenderer (const juce::File& bankFolder)
    : processor (std::make_unique<NimbaraAudioProcessor> (bankFolder))
{
    processor->setNonRealtime (true);
}

void OfflineRenderer::loadStateFile (const juce::File& file)
{
    if (! file.existsAsFile())
        throw UsageError (("state file not found: " + file.getFullPathName()).toStdString());

    const auto xml = SafeXml::parseFile (file);
    // The root tag must be the type of the live parameter tree; other well-formed XML is turned
    // away before it can replace the state.
    if (xml == nullptr || ! xml->hasTagName (processor->parameters.state.getType().toString()))
        throw UsageError (("not a parameter state document: " + file.getFullPathName()).toStdString());

    ParameterState::replace (processor->parameters, juce::ValueTree::fromXml (*xml));
}

// Takes the value in the parameter's own units. One outside the range is a warning and not an
// error: 12 for a range of 0..10 sets 10.
void OfflineRenderer::setParameter (const juce::String& id, double realValue)
{
    auto* parameter = processor->parameters.getParameter (id);
    if (parameter == nullptr)
        throw UsageError (("unknown parameter '" + id + "' (see --list-params)").toStdString());

    const auto& range = parameter->getNormalisableRange();
    const auto clamped = juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), realValue);
    if (clamped != realValue)
        std::cerr << "warning: " << id << "=" << realValue << " is outside " << range.start << ".." << range.end
                  << "; using " << clamped << "\n";

    // The parameter itself works in 0..1, hence the conversion. Listeners are told, as with a
    // change from a host.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (clamped)));
}

void OfflineRenderer::loadPreset (const juce::String& bankSlashPreset)
{
    // Bank names never hold a slash; preset names may.
    const auto bank = bankSlashPreset.upToFirstOccurrenceOf ("/", false, false);
    // "A/B/C" gives bank "A" and preset "B/C". Without a slash the whole text is the bank and the
    // preset name is empty.
    const auto preset = bankSlashPreset.fromFirstOccurrenceOf ("/", false, false);

    if (! processor->bankManager.loadPreset (bank, preset))
        throw UsageError (("no preset '" + preset + "' in bank '" + bank + "' (see --list-presets)").toStdString());
}

juce::String OfflineRenderer::describePresets()
{
    auto& banks = processor->bankManager;
    banks.refreshBankList();

    juce::String text;
    text << "banks in " << banks.getBankFolder().getFullPathName() << "\n";
    for (const auto& bank : banks.getBankNames())
    {
        text << bank << "\n";
        for (const auto& preset : banks.getPresetNames (bank))
            text << "  " << preset << "\n";
    }
    return text;
}

juce::String OfflineRenderer::describeParameters() const
{
    juce::String text;
    for (auto* p : processor->getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p);
        const auto& range = ranged->getNormalisableRange();
        auto rangeText = juce::String (range.start) + ".." + juce::String (range.end);
        // The value of a choice parameter is an index, so its names are listed in order: the first
        // belongs to 0.
        if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (p))
            rangeText += " (" + choice->choices.joinIntoString ("|") + ")";

        // The default is held as 0..1 and is converted back, so it reads in the same units as the
        // range beside it.
        text << ranged->paramID.paddedRight (' ', 14) << ranged->getName (64).quoted().paddedRight (' ', 16)
             << rangeText.paddedRight (' ', 28) << "default " << ranged->convertFrom0to1 (ranged->getDefaultValue()) << "\n";
    }
    return text;
}

juce::String OfflineRenderer::stateXml() const
{
    // copyState() first brings the tree up to date with the parameters, so values set just before
    // are included. The root tag is the one loadStateFile() asks for.
    const auto xml = processor->parameters.copyState().createXml();
    return xml != nullptr ? xml->toString() : juce::String();
}

OfflineRenderer::Result OfflineRenderer::render (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
                                                 double tailSeconds, const std::function<void (double)>& progress)
{
    const auto inputLength = input.getNumSamples();
    // The tail is silence after the input in which the processor can ring out: 48000 samples and
    // 0.5 s at 48 kHz make 72000.
    const auto total = inputLength + static_cast<int> (std::lround (tailSeconds * sampleRate));

    Result result;
    result.audio.setSize (2, total);
    result.audio.clear();
    // For mono input the smaller index is 0 both times, so both channels get the same signal.
    for (int ch = 0; ch < 2; ++ch)
        result.audio.copyFrom (ch, 0, input, juce::jmin (ch, input.getNumChannels() - 1), 0, inputLength);

    prepare (sampleRate, blockSize);
    // The clock starts after prepare(), which keeps set-up time out of the speed figure.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto lastReport = started;

    // The last block may be shorter: 1100 samples in blocks of 512 run as 512, 512 and 76. The
    // block size must be above zero, or the loop would not advance.
    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, total - start);
        processBlock (result.audio, start, n);

        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (progress && now - lastReport > 250.0)
        {
            lastReport = now;
            progress (static_cast<double> (start + n) / total);
        }
    }

    processor->releaseResources();

    // The tiny minimum keeps the division below from dividing by zero.
    const auto elapsed = juce::jmax (1e-9, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
    result.seconds = total / sampleRate;
    result.realTimeMultiple = result.seconds / elapsed;
    return result;
}

OfflineRenderer::Result OfflineRenderer::renderImpulse (double sampleRate, int blockSize, double maxSeconds, double floorDb,
                                                        const std::function<void (double)>& progress)
{
    // The processor fades its output in after preparing: an impulse inside that fade would come
    // out far quieter than the settings give, so it comes on the first sample after it.
    const auto impulseAt = NimbaraAudioProcessor::gainRampSamples (sampleRate);
    const auto limit = juce::jmax (1, static_cast<int> (std::lround (maxSeconds * sampleRate)));
    const auto total = impulseAt + limit;
    // The wet response starts up to 0.2 s (the longest predelay) plus the tank's first pass
    // after the dry impulse, so silence counts only after a second.
    const auto window = juce::jmax (1, static_cast<int> (0.5 * sampleRate));
    // At 48 kHz the earliest end is 48000 samples after the impulse, and the quiet window is 24000
    // samples long.
    const auto shortest = impulseAt + static_cast<int> (1.0 * sampleRate);
    // By default decibelsToGain() returns zero at -100 dB and below. The limit of -1000 keeps a
    // floor of -120 dB at a gain of 0.000001, where zero would demand complete silence.
    const auto floorGain = juce::Decibels::decibelsToGain (static_cast<float> (floorDb), -1000.0f);

    juce::AudioBuffer<float> rendered (2, total);
    rendered.clear();
    rendered.setSample (0, impulseAt, 1.0f);
    rendered.setSample (1, impulseAt, 1.0f);

    Result result;
    result.diedAway = false;

    prepare (sampleRate, blockSize);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto lastReport = started;
    float peak = 0.0f;
    // `end` stays at the full length unless the loop finds the response has died away.
    int peakAt = impulseAt, end = total;

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, total - start);
        processBlock (rendered, start, n);

        // The peak is brought up to date before the test below, so a louder late sample restarts
        // the wait.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = start; i < start + n; ++i)
                if (std::abs (rendered.getSample (ch, i)) > peak)
                {
                    peak = std::abs (rendered.getSample (ch, i));
                    peakAt = i;
                }

        // Done once a whole window after the peak stays under the floor.
        const auto blockEnd = start + n;
        // Tested at block ends, so the response can run up to a block longer than needed. The
        // second condition also keeps the start of the window from going below zero. Silent output
        // passes too, as 0 <= 0.
        if (blockEnd >= shortest && blockEnd - peakAt > window
            && rendered.getMagnitude (blockEnd - window, window) <= peak * floorGain)
        {
            end = blockEnd;
            result.diedAway = true;
            break;
        }

        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (progress && now - lastReport > 250.0)
        {
            lastReport = now;
            // Counted from the impulse; blocks that end before it report 0.
            progress (static_cast<double> (juce::jmax (0, blockEnd - impulseAt)) / limit);
        }
    }

    processor->releaseResources();

    // The response starts at the impulse.
    const auto length = end - impulseAt;
    result.audio.setSize (2, length);
    for (int ch = 0; ch < 2; ++ch)
        result.audio.copyFrom (ch, 0, rendered, ch, impulseAt, length);

    const auto elapsed = juce::jmax (1e-9, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
    result.seconds = length / sampleRate;
    result.realTimeMultiple = result.seconds / elapsed;
    return result;
}

void OfflineRenderer::prepare (double sampleRate, int blockSize)
{
    // Rate and block size are set first, so the processor can already query them inside
    // prepareToPlay().
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
}

void OfflineRenderer::processBlock (juce::AudioBuffer<float>& audio, int start, int numSamples)
{
    juce::MidiBuffer midi;
    float* channels[] = { audio.getWritePointer (0, start), audio.getWritePointer (1, start) };
    // Wraps the existing samples without copying, so the output overwrites the input. `audio`
    // needs two channels.
    juce::AudioBuffer<float> block (channels, 2, numSamples);
    processor->processBlock (block, midi);
}

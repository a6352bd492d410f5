/*
 * Runs a stereo reverb inside a JUCE plug-in and ties it to the host's parameters, state and audio
 * blocks. Each block first carries the parameter values through the table into `working`, and from
 * there to the snapshot, the stages and three gain ramps. Audio then goes chunk by chunk through
 * the input gain into a dry and a wet copy; the wet one passes the reverb stages, and both are
 * mixed back into the host's buffer. prepareToPlay must come before the first block, since it sets
 * up the stages and the ramp lengths.
 */
#include "Core/NimbaraAudioProcessor.h"

#include "Core/ParameterState.h"
#include "Core/ParameterTable.h"
#include "Core/SafeXml.h"
#include "Editor/Window/NimbaraAudioProcessorEditor.h"
#include "Engine/Float4.h"

#include <cmath>
#include <memory>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

using Range = juce::NormalisableRange<float>;

// Builds one framework parameter from a table row. Choice and toggle return inside the switch; a
// number breaks out of it and is built below with the row's full range, step and skew.
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterInfo& info)
{
    const juce::ParameterID id { info.id, 1 };

    switch (info.kind)
    {
        case ParameterInfo::Kind::choice:
            jassert (info.index == ParamIndex::mode); // the only choice: its texts are the mode names
            return std::make_unique<juce::AudioParameterChoice> (
                id, info.name, juce::StringArray (reverbModeNames.data(), static_cast<int> (reverbModeNames.size())),
                static_cast<int> (info.defaultValue));

        case ParameterInfo::Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (id, info.name, info.defaultValue >= 0.5f);

        case ParameterInfo::Kind::number:
            break;
    }

    const auto& r = info.range;
    return std::make_unique<juce::AudioParameterFloat> (id, info.name, Range { r.min, r.max, r.step, r.skew },
                                                        info.defaultValue);
}

// Smoothed values keep ramping undisturbed when the target has not really changed.
template <typename Smoothed>
void retarget (Smoothed& smoothed, float target) noexcept
{
    if (! juce::approximatelyEqual (target, smoothed.getTargetValue()))
        smoothed.setTargetValue (target);
}

// Rises at once and falls gradually: a peak above the old level replaces it, a lower one is
// blended in. With keep 0.92 and take 0.08, a level of 1.0 reads 0.92 after one silent block and
// about 0.846 after two, so the fall is counted in blocks, not seconds. Non-finite values count as
// 0; a NaN would otherwise stay in the blend.
void publishLevel (std::atomic<float>& level, float peak, float keep, float take) noexcept
{
    auto old = level.load (relaxed);
    if (! std::isfinite (old))
        old = 0.0f;
    if (! std::isfinite (peak))
        peak = 0.0f;
    level.store (peak > old ? peak : old * keep + peak * take, relaxed);
}

float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

// The diffusers have no guard of their own: a finite but absurd input (say 1e38 from a broken
// upstream plug-in) would overflow inside them, and the infinity would circulate there until the
// next reset. 96 dB over full scale leaves every real signal untouched.
constexpr float engineInputLimit = 65536.0f;

float limitForEngine (float x) noexcept { return juce::jlimit (-engineInputLimit, engineInputLimit, x); }

// The larger of x and 0 − x is the magnitude, lane by lane: −0.5 gives 0.5.
Float4 absOf (Float4 x) noexcept { return Float4::maxOf (x, Float4::broadcast (0.0f) - x); }

float largestLane (Float4 x) noexcept
{
    alignas (16) float lanes[4];
    x.store (lanes);
    return juce::jmax (lanes[0], lanes[1], lanes[2], lanes[3]);
}

// dry = gain × input (non-finite input read as 0) for `count` samples, a multiple of 4; the dry
// signal, limited, also seeds the wet path. Returns the running input peak.
float scaleInput (const float* inL, const float* inR, float* dryL, float* dryR, float* wetL, float* wetR, int count,
                  float gain, float peak) noexcept
{
    const auto g = Float4::broadcast (gain);
    // The running peak fills all four lanes, so it takes part in the final maximum, and a count of
    // 0 returns it unchanged.
    auto peaks = Float4::broadcast (peak);
    for (int n = 0; n < count; n += 4)
    {
        const auto l = Float4::load (inL + n), r = Float4::load (inR + n);
        // x − x is 0 exactly when x is finite; checked after the gain, which can overflow.
        const auto gl = g * l, gr = g * r;
        const auto dl = Float4::keep (Float4::isNumber (gl - gl), gl);
        const auto dr = Float4::keep (Float4::isNumber (gr - gr), gr);
        dl.store (dryL + n);
        dr.store (dryR + n);
        // Only the wet copy is clamped. A dry sample of 100000 stays as it is, also for the peak,
        // while the wet path gets 65536.
        const auto limit = Float4::broadcast (engineInputLimit), negativeLimit = Float4::broadcast (-engineInputLimit);
        Float4::minOf (Float4::maxOf (dl, negativeLimit), limit).store (wetL + n);
        Float4::minOf (Float4::maxOf (dr, negativeLimit), limit).store (wetR + n);
        peaks = Float4::maxOf (peaks, Float4::maxOf (absOf (dl), absOf (dr)));
    }
    return largestLane (peaks);
}

// out = ((1 − wetGain) × dry + wetGain × wet) × outGain for `count` samples, a multiple of 4.
void mixOutput (float* outL, float* outR, const float* dryL, const float* dryR, const float* wetL, const float* wetR,
                int count, float wetGain, float outGain, float& outputPeak, float& wetPeak) noexcept
{
    // A mix of 30 % makes keep 0.7 and take 0.3, so dry 1.0 and wet 0.5 at an output gain of 1
    // give 0.85.
    const auto keep = Float4::broadcast (1.0f - wetGain), take = Float4::broadcast (wetGain);
    const auto g = Float4::broadcast (outGain);
    auto outPeaks = Float4::broadcast (outputPeak), wetPeaks = Float4::broadcast (wetPeak);
    for (int n = 0; n < count; n += 4)
    {
        const auto wl = Float4::load (wetL + n), wr = Float4::load (wetR + n);
        const auto l = (keep * Float4::load (dryL + n) + take * wl) * g;
        const auto r = (keep * Float4::load (dryR + n) + take * wr) * g;
        l.store (outL + n);
        r.store (outR + n);
        outPeaks = Float4::maxOf (outPeaks, Float4::maxOf (absOf (l), absOf (r)));
        // Taken before the mix and the output gain, so the wet level still shows the reverb when
        // the mix is 0.
        wetPeaks = Float4::maxOf (wetPeaks, Float4::maxOf (absOf (wl), absOf (wr)));
    }
    outputPeak = largestLane (outPeaks);
    wetPeak = largestLane (wetPeaks);
}
} // namespace

//==============================================================================
NimbaraAudioProcessor::NimbaraAudioProcessor() : NimbaraAudioProcessor (BankManager::getDefaultBankFolder()) {}

NimbaraAudioProcessor::NimbaraAudioProcessor (const juce::File& bankFolder)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, &undoManager, "Parameters", createParameterLayout())
    , bankManager (parameters, bankFolder)
{
    // Looks each parameter up by its text id once, so that the audio thread can go by index. The
    // pointers are used without a null check from here on.
    for (size_t i = 0; i < parameterList.size(); ++i)
    {
        parameterList[i] = parameters.getParameter (parameterTable[i].id);
        jassert (parameterList[i] != nullptr);
    }
}

NimbaraAudioProcessor::~NimbaraAudioProcessor() = default;

// Static because the constructor calls it while the parameter tree is still being built. Rows are
// added in table order, which fixes the order hosts see.
juce::AudioProcessorValueTreeState::ParameterLayout NimbaraAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& info : parameterTable)
        layout.add (makeParameter (info));

    return layout;
}

// Linear over the range: the skew is not undone. A predelay set to 10 ms sits at (10 / 200)^0.6,
// about 0.166, so the engine works with about 33 ms. With a skew of 1 the two agree.
float NimbaraAudioProcessor::workingValue (const juce::RangedAudioParameter& parameter) noexcept
{
    const auto& range = parameter.getNormalisableRange();
    auto normalised = parameter.getValue();

    // A host that sends a non-finite value must not poison the engine.
    if (! std::isfinite (normalised))
        normalised = parameter.getDefaultValue();

    return range.start + normalised * (range.end - range.start);
}

//==============================================================================
void NimbaraAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;

    predelay.prepare (sampleRate);
    inputDiffusion.prepare();
    tank.prepare (sampleRate);
    toneFilters.prepare (sampleRate);

    // Must precede updateFromParameters, whose new targets ramp over the length set here: 2400
    // samples at 48 kHz. The reset also ends a running ramp at its target, so preparing again with
    // unchanged parameters causes no new fade-in.
    for (auto* smoothed : { &inputGain, &outputGain, &wetMix })
        smoothed->reset (gainRampSamples (sampleRate));

    updateFromParameters();
}

void NimbaraAudioProcessor::releaseResources() {}

bool NimbaraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
}

// Runs in prepareToPlay and at the start of each block, before any audio. `working` must be filled
// first, as the snapshot, the stages and the ramps all read from it.
void NimbaraAudioProcessor::updateFromParameters() noexcept
{
    // Hall, for example, has normalised value 0.5, which becomes 1.0 in the range 0 to 2 and is
    // stored as index 1. The bypass row has no engine field, so its write does nothing.
    for (size_t i = 0; i < parameterTable.size(); ++i)
        parameterTable[i].engine.write (working, workingValue (*parameterList[i]));

    snapshot.store (working);

    predelay.setDelayMs (working.predelayMs);
    inputDiffusion.setDiffusion (working.diffusion);
    tank.update (working);
    toneFilters.update (working.mode, working.lowCutHz, working.highCutHz, working.stereoWidth);

    retarget (wetMix, juce::jlimit (0.0f, 1.0f, working.wetDry / 100.0f));
    retarget (inputGain, juce::Decibels::decibelsToGain (working.inputGainDb));
    retarget (outputGain, juce::Decibels::decibelsToGain (working.outputGainDb));
}

// Clears the stages but leaves the gain ramps alone, so the dry signal does not fade in again
// after a reset.
void NimbaraAudioProcessor::resetEngineState() noexcept
{
    predelay.reset();
    inputDiffusion.reset();
    tank.reset();
    toneFilters.reset();
}

void NimbaraAudioProcessor::processWet (int numSamples, bool& markReset) noexcept
{
    // No stage feeds back into an earlier one, so running each over the chunk in turn gives the
    // same samples as running the whole path sample by sample.
    predelay.process (wetLeft.data(), wetRight.data(), numSamples);
    inputDiffusion.process (wetLeft.data(), wetRight.data(), numSamples);
    // `|=` evaluates its right side even when the flag is already set. A short-circuiting `||`
    // would skip the processing itself, and an earlier chunk's flag must survive the later ones.
    markReset |= tank.process (wetLeft.data(), wetRight.data(), wetLeft.data(), wetRight.data(), numSamples);
    markReset |= toneFilters.process (wetLeft.data(), wetRight.data(), numSamples);
}

void NimbaraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();

    for (auto channel = numInputs; channel < juce::jmin (numOutputs, buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Done ahead of the bypass check so that the snapshot keeps following the parameters while
    // bypassed.
    updateFromParameters();

    // The exchange takes the request and clears it in one step, so one that arrives later in this
    // block is kept for the next.
    if (resetRequested.exchange (false))
        resetEngineState();

    // Bypass leaves the input in the buffer as the output. No samples enter the stages, and the
    // ramps and published levels stand still.
    if (parameterList[indexOf (ParamIndex::bypass)]->getValue() >= 0.5f)
        return;

    if (numInputs < 2 || numOutputs < 2 || buffer.getNumChannels() < 2)
    {
        buffer.clear();
        return;
    }

    const auto mixAmount = juce::jlimit (0.0f, 1.0f, working.wetDry / 100.0f);
    // A mix target of 0 silences the wet signal at once instead of along the ramp. The wet path
    // still runs, so its tail is there when the mix is raised.
    const auto dryOnly = mixAmount <= 0.000001f;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    float inputPeak = 0.0f, wetPeak = 0.0f, outputPeak = 0.0f;
    bool markReset = false;

    // The work arrays hold `wetChunk` samples, so a block of any length is cut to fit: 600 samples
    // run as 256, 256 and 88.
    for (int start = 0; start < numSamples; start += wetChunk)
    {
        const auto count = juce::jmin (wetChunk, numSamples - start);
        auto* chunkLeft = left + start;
        auto* chunkRight = right + start;

        // Steady gains (no ramp running) stay constant through the chunk, so those samples run
        // four at a time with the same arithmetic.
        int first = 0;
        // With 90 samples and a steady gain, 88 go four at a time and the loop below does the last
        // 2. While the gain ramps, `first` stays 0 and the loop takes the whole chunk, stepping
        // the ramp once per sample.
        if (! inputGain.isSmoothing())
        {
            first = count - count % 4;
            inputPeak = scaleInput (chunkLeft, chunkRight, dryLeft.data(), dryRight.data(), wetLeft.data(), wetRight.data(),
                                    first, inputGain.getTargetValue(), inputPeak);
        }

        for (int n = first; n < count; ++n)
        {
            // Upstream NaN or infinity (or a sample the gain overflows) would otherwise reach the
            // speakers and sit in the predelay and diffusers for good.
            const auto gIn = inputGain.getNextValue();
            const auto dryL = finiteOrZero (gIn * chunkLeft[n]);
            const auto dryR = finiteOrZero (gIn * chunkRight[n]);
            inputPeak = juce::jmax (inputPeak, std::abs (dryL), std::abs (dryR));
            dryLeft[static_cast<size_t> (n)] = dryL;
            dryRight[static_cast<size_t> (n)] = dryR;
            wetLeft[static_cast<size_t> (n)] = limitForEngine (dryL);
            wetRight[static_cast<size_t> (n)] = limitForEngine (dryR);
        }

        processWet (count, markReset);

        first = 0;
        // Both ramps must be at rest, because mixOutput uses one value of each for all its
        // samples.
        if (! wetMix.isSmoothing() && ! outputGain.isSmoothing())
        {
            const auto m = wetMix.getTargetValue();
            const auto wetGain = (dryOnly || m < 0.0f) ? 0.0f : juce::jmin (m, 1.0f);
            first = count - count % 4;
            mixOutput (chunkLeft, chunkRight, dryLeft.data(), dryRight.data(), wetLeft.data(), wetRight.data(), first,
                       wetGain, outputGain.getTargetValue(), outputPeak, wetPeak);
        }

        for (int n = first; n < count; ++n)
        {
            const auto dryL = dryLeft[static_cast<size_t> (n)], dryR = dryRight[static_cast<size_t> (n)];
            const auto wetL = wetLeft[static_cast<size_t> (n)], wetR = wetRight[static_cast<size_t> (n)];

            const auto m = wetMix.getNextValue();
            const auto wetGain = (dryOnly || m < 0.0f) ? 0.0f : juce::jmin (m, 1.0f);
            const auto gOut = outputGain.getNextValue();

            const auto outL = ((1.0f - wetGain) * dryL + wetGain * wetL) * gOut;
            const auto outR = ((1.0f - wetGain) * dryR + wetGain * wetR) * gOut;
            chunkLeft[n] = outL;
            chunkRight[n] = outR;

            outputPeak = juce::jmax (outputPeak, std::abs (outL), std::abs (outR));
            wetPeak = juce::jmax (wetPeak, std::abs (wetL), std::abs (wetR));
        }
    }

    // Waits until the whole block is mixed, then clears the stages so that the next block starts
    // from empty ones.
    if (markReset)
        resetEngineState();

    publishLevel (wetLevel, wetPeak, 0.95f, 0.05f);
    publishLevel (inputLevel, inputPeak, 0.92f, 0.08f);
    publishLevel (outputLevel, outputPeak, 0.92f, 0.08f);
}

//==============================================================================
juce::AudioProcessorEditor* NimbaraAudioProcessor::createEditor() { return new NimbaraAudioProcessorEditor (*this); }

// Saves the parameter tree as XML in JUCE's binary wrapping. If no XML can be made, `destination`
// is left untouched.
void NimbaraAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const auto state = parameters.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

// Data that yields no XML changes nothing. The engine takes up restored values at the next
// updateFromParameters call.
void NimbaraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto xml = SafeXml::fromBinary (data, sizeInBytes))
        ParameterState::replace (parameters, juce::ValueTree::fromXml (*xml));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new NimbaraAudioProcessor(); }

#include "Core/NimbaraAudioProcessor.h"

#include "Core/ParameterIds.h"
#include "Core/ParameterState.h"

#include <cmath>
#include <memory>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

using Range = juce::NormalisableRange<float>;

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name, float min, float max,
                                                      float step, float skew, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                        Range { min, max, step, skew }, defaultValue);
}

// Smoothed values keep ramping undisturbed when the target has not really changed.
template <typename Smoothed>
void retarget (Smoothed& smoothed, float target) noexcept
{
    if (! juce::approximatelyEqual (target, smoothed.getTargetValue()))
        smoothed.setTargetValue (target);
}

void publishLevel (std::atomic<float>& level, float peak, float keep, float take) noexcept
{
    auto old = level.load (relaxed);
    if (! std::isfinite (old))
        old = 0.0f;
    if (! std::isfinite (peak))
        peak = 0.0f;
    level.store (peak > old ? peak : old * keep + peak * take, relaxed);
}

float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}
} // namespace

//==============================================================================
NimbaraAudioProcessor::NimbaraAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "Parameters", createParameterLayout()),
      bankManager (parameters)
{
    for (size_t i = 0; i < parameterList.size(); ++i)
    {
        parameterList[i] = parameters.getParameter (ParameterIds::all[i]);
        jassert (parameterList[i] != nullptr);
    }
}

NimbaraAudioProcessor::~NimbaraAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout NimbaraAudioProcessor::createParameterLayout()
{
    namespace id = ParameterIds;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { id::mode, 1 }, "Reverb Mode", juce::StringArray { "Room", "Hall", "Cave" }, 0));
    layout.add (makeFloat (id::predelayMs, "Predelay", 0.0f, 200.0f, 0.1f, 0.6f, 10.0f));
    layout.add (makeFloat (id::decaySec, "Decay Time", 0.5f, 30.0f, 0.05f, 0.5f, 1.8f));
    layout.add (makeFloat (id::size, "Space Size", 10.0f, 150.0f, 0.5f, 1.0f, 100.0f));
    layout.add (makeFloat (id::diffusion, "Diffusion", 0.0f, 100.0f, 0.5f, 1.0f, 70.0f));
    layout.add (makeFloat (id::lowCutHz, "Low Cut", 20.0f, 1000.0f, 1.0f, 0.4f, 120.0f));
    layout.add (makeFloat (id::highCutHz, "High Cut", 1000.0f, 20000.0f, 5.0f, 0.4f, 14000.0f));
    layout.add (makeFloat (id::damping, "Damping", 0.0f, 100.0f, 0.5f, 1.0f, 30.0f));
    layout.add (makeFloat (id::epicEngine, "Epic Engine", 0.0f, 100.0f, 0.5f, 1.0f, 0.0f));
    layout.add (makeFloat (id::modRateHz, "Mod Rate", 0.1f, 5.0f, 0.01f, 0.5f, 0.5f));
    layout.add (makeFloat (id::modDepth, "Mod Depth", 0.0f, 100.0f, 0.5f, 1.0f, 12.0f));
    layout.add (makeFloat (id::stereoWidth, "Stereo Width", 0.0f, 150.0f, 0.5f, 1.0f, 100.0f));
    layout.add (makeFloat (id::wetDry, "Mix", 0.0f, 100.0f, 0.5f, 1.0f, 30.0f));
    layout.add (makeFloat (id::inputGainDb, "Input Gain", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f));
    layout.add (makeFloat (id::outputGainDb, "Output Gain", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id::bypass, 1 }, "Bypass", false));

    return layout;
}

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

    for (auto* smoothed : { &inputGain, &outputGain, &wetMix })
        smoothed->reset (sampleRate, 0.05);

    updateFromParameters();
}

void NimbaraAudioProcessor::releaseResources() {}

bool NimbaraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
}

void NimbaraAudioProcessor::updateFromParameters() noexcept
{
    auto value = [this] (size_t index) { return workingValue (*parameterList[index]); };

    working.mode = static_cast<int> (value (0));
    working.predelayMs = value (1);
    working.decaySec = value (2);
    working.size = value (3);
    working.diffusion = value (4);
    working.lowCutHz = value (5);
    working.highCutHz = value (6);
    working.damping = value (7);
    working.epicEngine = value (8);
    working.modRateHz = value (9);
    working.modDepth = value (10);
    working.stereoWidth = value (11);
    working.wetDry = value (12);
    working.inputGainDb = value (13);
    working.outputGainDb = value (14);
    snapshot.store (working);

    predelay.setDelayMs (working.predelayMs);

    retarget (wetMix, juce::jlimit (0.0f, 1.0f, working.wetDry / 100.0f));
    retarget (inputGain, juce::Decibels::decibelsToGain (working.inputGainDb));
    retarget (outputGain, juce::Decibels::decibelsToGain (working.outputGainDb));
}

void NimbaraAudioProcessor::resetEngineState() noexcept
{
    predelay.reset();
}

void NimbaraAudioProcessor::processWetSample (float inL, float inR, float& wetL, float& wetR, bool&) noexcept
{
    predelay.process (inL, inR, wetL, wetR);
}

void NimbaraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numInputs = getTotalNumInputChannels();
    const auto numOutputs = getTotalNumOutputChannels();

    for (auto channel = numInputs; channel < juce::jmin (numOutputs, buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    updateFromParameters();

    if (resetRequested.exchange (false))
        resetEngineState();

    if (parameterList[15]->getValue() >= 0.5f)
        return;

    if (numInputs < 2 || numOutputs < 2 || buffer.getNumChannels() < 2)
    {
        buffer.clear();
        return;
    }

    const auto mixAmount = juce::jlimit (0.0f, 1.0f, working.wetDry / 100.0f);
    const auto dryOnly = mixAmount <= 0.000001f;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);

    float inputPeak = 0.0f, wetPeak = 0.0f, outputPeak = 0.0f;
    bool markReset = false;

    for (int n = 0; n < numSamples; ++n)
    {
        // Upstream NaN or infinity would otherwise sit in the predelay and diffusers for good.
        const auto gIn = inputGain.getNextValue();
        const auto dryL = gIn * finiteOrZero (left[n]);
        const auto dryR = gIn * finiteOrZero (right[n]);
        inputPeak = juce::jmax (inputPeak, std::abs (dryL), std::abs (dryR));

        float wetL = 0.0f, wetR = 0.0f;
        processWetSample (dryL, dryR, wetL, wetR, markReset);

        const auto m = wetMix.getNextValue();
        const auto wetGain = (dryOnly || m < 0.0f) ? 0.0f : juce::jmin (m, 1.0f);
        const auto gOut = outputGain.getNextValue();

        const auto outL = ((1.0f - wetGain) * dryL + wetGain * wetL) * gOut;
        const auto outR = ((1.0f - wetGain) * dryR + wetGain * wetR) * gOut;
        left[n] = outL;
        right[n] = outR;

        outputPeak = juce::jmax (outputPeak, std::abs (outL), std::abs (outR));
        wetPeak = juce::jmax (wetPeak, std::abs (wetL), std::abs (wetR));
    }

    if (markReset)
        resetEngineState();

    publishLevel (wetLevel, wetPeak, 0.95f, 0.05f);
    publishLevel (inputLevel, inputPeak, 0.92f, 0.08f);
    publishLevel (outputLevel, outputPeak, 0.92f, 0.08f);
}

//==============================================================================
juce::AudioProcessorEditor* NimbaraAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void NimbaraAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    const auto state = parameters.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void NimbaraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto xml = getXmlFromBinary (data, sizeInBytes))
        ParameterState::replace (parameters, juce::ValueTree::fromXml (*xml));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new NimbaraAudioProcessor();
}

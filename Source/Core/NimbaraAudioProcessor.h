#pragma once

#include "Core/ParameterSnapshot.h"
#include "Core/ParameterTable.h"
#include "Engine/InputDiffusion.h"
#include "Engine/Predelay.h"
#include "Engine/ReverbTank.h"
#include "Engine/ToneFilters.h"
#include "Presets/BankManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>

class NimbaraAudioProcessor : public juce::AudioProcessor
{
public:
    // Keeps its banks in the user's bank folder, as the plug-in does in a host.
    NimbaraAudioProcessor();
    // Keeps its banks in `bankFolder`: for tools and tests that must not touch the user's banks.
    explicit NimbaraAudioProcessor (const juce::File& bankFolder);
    ~NimbaraAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Nimbara"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool supportsMPE() const override { return false; }
    double getTailLengthSeconds() const override { return 30.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // Clears the reverb at the start of the next block. Any thread.
    void requestReset() noexcept { resetRequested.store (true); }

    // Working value of a parameter: min + normalised × (max − min) of its range.
    static float workingValue (const juce::RangedAudioParameter& parameter) noexcept;

    double getCurrentSampleRate() const noexcept { return currentSampleRate; }

    // Input gain, output gain and mix glide to a new value over this long. They start from 0, so
    // after the first prepareToPlay the output fades in over this time.
    static constexpr double gainRampSeconds = 0.05;

    // The ramp in samples at a rate: the samples after preparing that the fade-in lasts.
    static int gainRampSamples (double sampleRate) noexcept
    {
        return static_cast<int> (std::floor (gainRampSeconds * sampleRate));
    }

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;
    BankManager bankManager; // after `parameters`: it writes the default banks from the parameter tree

    ParameterSnapshot snapshot;
    std::atomic<float> inputLevel { 0.0f };
    std::atomic<float> wetLevel { 0.0f };
    std::atomic<float> outputLevel { 0.0f };

private:
    friend struct EngineTestAccess; // engine tests look inside the stages

    void updateFromParameters() noexcept;
    void resetEngineState() noexcept;

    // The wet path over `numSamples` (at most `wetChunk`) samples of `wetLeft`/`wetRight`, in
    // place, stage after stage; sets `markReset` when the guard met a non-finite value.
    void processWet (int numSamples, bool& markReset) noexcept;

    double currentSampleRate = 44100.0;
    WorkingValues working; // audio thread's copy of the working values

    Predelay predelay;
    InputDiffusion inputDiffusion;
    ReverbTank tank;
    ToneFilters toneFilters;

    // The block frame runs the wet path in chunks of this many samples.
    static constexpr int wetChunk = 256;
    std::array<float, wetChunk> dryLeft {}, dryRight {}, wetLeft {}, wetRight {};

    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    Smoothed inputGain, outputGain, wetMix;

    std::atomic<bool> resetRequested { false };

    // Non-owning: the parameter tree owns the parameters. In table order, so ParamIndex indexes it.
    std::array<juce::RangedAudioParameter*, parameterCount> parameterList {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NimbaraAudioProcessor)
};

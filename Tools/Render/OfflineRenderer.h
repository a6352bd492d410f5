#pragma once

#include "Core/NimbaraAudioProcessor.h"

#include <functional>

// Runs audio through the real processor exactly as a host does: construction, prepareToPlay,
// then processBlock over consecutive blocks.
class OfflineRenderer
{
public:
    struct Result
    {
        juce::AudioBuffer<float> audio;
        double seconds = 0.0;          // length rendered
        double realTimeMultiple = 0.0; // audio seconds per wall-clock second
        bool diedAway = true;          // renderImpulse: fell below its floor within the time allowed
    };

    // Keeps the processor's banks in the user's bank folder, as the plug-in does.
    OfflineRenderer();
    // Keeps them in `bankFolder` instead, away from the user's banks.
    explicit OfflineRenderer (const juce::File& bankFolder);

    NimbaraAudioProcessor& getProcessor() noexcept { return *processor; }

    // Each throws UsageError for bad input.
    void loadStateFile (const juce::File& file);
    void setParameter (const juce::String& id, double realValue);
    void loadPreset (const juce::String& bankSlashPreset); // "BANK/PRESET"

    juce::String describePresets();

    juce::String describeParameters() const;
    juce::String stateXml() const;

    // `input` may be mono (fed to both channels) or stereo. `progress` gets 0..1 now and then.
    Result render (const juce::AudioBuffer<float>& input, double sampleRate, int blockSize, double tailSeconds,
                   const std::function<void (double)>& progress = {});

    // The response to a full-scale impulse on both channels, rendered until its last 0.5 s lies
    // `floorDb` below its peak or `maxSeconds` have passed. The impulse comes after the
    // processor's start-up fade, so the response has the settings' level; it starts at the impulse.
    Result renderImpulse (double sampleRate, int blockSize, double maxSeconds, double floorDb,
                          const std::function<void (double)>& progress = {});

private:
    void prepare (double sampleRate, int blockSize);
    void processBlock (juce::AudioBuffer<float>& audio, int start, int numSamples);

    std::unique_ptr<NimbaraAudioProcessor> processor;
};

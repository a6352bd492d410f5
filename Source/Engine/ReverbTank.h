#pragma once

#include "Engine/Float4.h"
#include "Engine/ShimmerVoice.h"
#include "Engine/WorkingValues.h"

#include <array>
#include <cstdint>
#include <vector>

// The recirculating feedback delay network: eight modulated, allpass-diffused, damped lines mixed
// by a Hadamard matrix, scaled by loop gains, soft-clipped and written back. Room runs lines 0 to
// 3 through a 4 × 4 matrix; Hall and Cave run all eight through an 8 × 8 matrix with a shimmer
// voice in each half of the loop.
//
// The per-line state is held as arrays indexed by line, so the per-sample arithmetic runs on all
// lines at once. Everything that only depends on the block's parameters (loop gains, modulation
// depth, read delays) is computed once per block in `update`.
class ReverbTank
{
public:
    static constexpr int numLines = 8;
    static constexpr int sineTableSize = 4096;
    static constexpr std::array<std::int32_t, numLines> diffuserLengths { 223, 281, 353, 401, 467, 521, 607, 683 };
    static constexpr std::array<float, numLines> roomDelaysMs { 17.3f, 23.1f, 29.3f, 37.7f, 43.9f, 53.3f, 61.9f, 71.3f };
    static constexpr std::array<float, numLines> hallDelaysMs { 37.3f, 47.9f, 61.3f, 79.7f, 97.1f, 113.3f, 131.9f, 151.1f };

    // Sizes every line for 0.6 s, fills the sine table, restarts the phases and clears. Allocates.
    void prepare (double sampleRate);

    // Empties the lines, the in-loop allpasses, the damping states and both shimmer voices. The
    // modulation phases run on.
    void reset() noexcept;

    // Per block: delay times, coefficients, loop gains and modulation depth from the working values.
    void update (const WorkingValues& values) noexcept;

    // One sample. Returns true when an output was not finite (it is replaced by 0).
    bool process (float xL, float xR, float& wetL, float& wetR) noexcept;

    // A run of samples, the same as sample by sample. Returns true when any output was not finite.
    bool process (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;

    // Inspection.
    int getMode() const noexcept { return mode; }
    int getLineLength() const noexcept { return lineLength; }
    std::vector<float> copyLine (int line) const; // allocates: inspection only
    void fillLine (int line, float value) noexcept;
    double lineEnergy() const noexcept; // sum of squares over every line: inspection only
    int getWriteIndex (int line) const noexcept { return halfWrite[static_cast<size_t> (line / 4)]; }
    float getPhase (int line) const noexcept { return phase[static_cast<size_t> (line)]; }
    float getDelayMs (int line) const noexcept { return delayMs[static_cast<size_t> (line)]; }
    float getLoopGain (int line) const noexcept { return loopGain[static_cast<size_t> (line)]; }
    float getDampCoefficient() const noexcept { return dampCoef; }
    float getDiffuserCoefficient() const noexcept { return gB; }
    float getSine (int index) const noexcept { return sineTable[static_cast<size_t> (2 * index)]; }
    const ShimmerVoice& getVoiceA() const noexcept { return voiceA; }
    const ShimmerVoice& getVoiceB() const noexcept { return voiceB; }
    size_t memoryBytes() const noexcept;

private:
    using Lanes = std::array<float, numLines>;

    struct Half;
    struct Constants;

    template <int Mode>
    bool run (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;
    inline void planHalf (Half& half, int writeIndex, const Constants& c, std::int32_t* slot, float* fraction) noexcept;
    inline Float4 readHalf (Half& half, const std::int32_t* slot, const float* fraction, const Constants& c) noexcept;
    inline void writeHalf (Half& half, int& writeIndex, Float4 values) noexcept;

    // Floats per half: four interleaved lines plus one guard sample that mirrors sample 0.
    size_t halfStride() const noexcept { return 4 * (static_cast<size_t> (lineLength) + 1); }

    // Lines 0 to 3 always advance together, and so do lines 4 to 7, so each half has one write
    // index and its four lines are interleaved: a sample period writes one vector per half.
    std::vector<float> lineStore;
    int lineLength = 0;
    std::array<int, 2> halfWrite {};

    // In-loop allpasses, one after another in one buffer.
    std::vector<float> diffuserStore;
    std::array<std::int32_t, numLines> diffuserWrite {};

    // Sine table as (value, step to the next entry) pairs, so one read gives both.
    std::vector<float> sineTable;

    ShimmerVoice voiceA, voiceB;

    alignas (32) Lanes phase {};
    alignas (32) Lanes phaseOffset {};
    alignas (32) Lanes dampState {};
    alignas (32) Lanes delayMs { 40.0f, 40.0f, 40.0f, 40.0f, 40.0f, 40.0f, 40.0f, 40.0f };
    alignas (32) Lanes nominalDelay {};
    alignas (32) Lanes loopGain {};

    float sampleRateF = 44100.0f;
    int mode = 0;
    float dampCoef = 0.5f;
    float gB = 0.6f;
    float modulation = 0.0f; // A: read-delay swing in samples
    float minimumDelay = 3.0f;
    float phaseStep = 0.0f;
    float drive = 1.05f;
    float inject = 0.0f;
    float shimmerOut = 0.0f;
};

#include "Engine/ReverbTank.h"

#include "Engine/FastTanh.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
constexpr float twoPi = 6.28318530717958647692f;

constexpr int diffuserOffset (int line) noexcept
{
    int offset = 0;
    for (int i = 0; i < line; ++i)
        offset += ReverbTank::diffuserLengths[static_cast<size_t> (i)];
    return offset;
}

constexpr std::array<int, ReverbTank::numLines> diffuserOffsets { diffuserOffset (0), diffuserOffset (1),
                                                                  diffuserOffset (2), diffuserOffset (3),
                                                                  diffuserOffset (4), diffuserOffset (5),
                                                                  diffuserOffset (6), diffuserOffset (7) };

// Sign of the Sylvester Hadamard entry (k, j): minus where k AND j has an odd number of set bits.
constexpr float hadamardSign (int k, int j) noexcept
{
    int bits = k & j, parity = 0;
    for (; bits != 0; bits >>= 1)
        parity ^= bits & 1;
    return parity != 0 ? -1.0f : 1.0f;
}

template <int N>
struct HadamardColumns
{
    // column[j][k] = sign (k, j): the contribution of y_j to every output k.
    std::array<std::array<float, 8>, static_cast<size_t> (N)> column {};

    constexpr HadamardColumns()
    {
        for (int j = 0; j < N; ++j)
            for (int k = 0; k < N; ++k)
                column[static_cast<size_t> (j)][static_cast<size_t> (k)] = hadamardSign (k, j);
    }
};

constexpr HadamardColumns<4> hadamard4;
constexpr HadamardColumns<8> hadamard8;

// h_k = scale × (y_0 ± y_1 ± … ± y_{N−1}), summed left to right for every k at once.
template <int N>
void hadamard (const std::array<float, 8>& y, std::array<float, 8>& h, float scale,
               const HadamardColumns<N>& matrix) noexcept
{
    for (int k = 0; k < N; ++k)
        h[static_cast<size_t> (k)] = y[0];

    for (int j = 1; j < N; ++j)
    {
        const auto yj = y[static_cast<size_t> (j)];
        const auto& sign = matrix.column[static_cast<size_t> (j)];
        for (int k = 0; k < N; ++k)
            h[static_cast<size_t> (k)] += sign[static_cast<size_t> (k)] * yj;
    }

    for (int k = 0; k < N; ++k)
        h[static_cast<size_t> (k)] *= scale;
}
} // namespace

//==============================================================================
void ReverbTank::prepare (double sampleRate)
{
    sampleRateF = static_cast<float> (sampleRate);

    sineTable.assign (2 * sineTableSize, 0.0f);
    for (int i = 0; i < sineTableSize; ++i)
        sineTable[static_cast<size_t> (2 * i)] = std::sin (twoPi * static_cast<float> (i) / static_cast<float> (sineTableSize - 1));
    for (int i = 0; i < sineTableSize; ++i)
    {
        const auto next = std::min (i + 1, sineTableSize - 1);
        sineTable[static_cast<size_t> (2 * i + 1)] = sineTable[static_cast<size_t> (2 * next)] - sineTable[static_cast<size_t> (2 * i)];
    }

    const auto newLength = std::max (static_cast<int> (0.6000000238418579 * sampleRate), 0);
    lineStore.assign (static_cast<size_t> (numLines) * static_cast<size_t> (newLength), 0.0f);
    for (auto& index : halfWrite)
        if (index >= newLength)
            index = 0;
    lineLength = newLength;

    diffuserStore.assign (static_cast<size_t> (diffuserOffsets.back() + diffuserLengths.back()), 0.0f);

    for (size_t i = 0; i < numLines; ++i)
    {
        dampState[i] = 0.0f;
        phase[i] = static_cast<float> (i) * 0.125f;
    }

    voiceA.prepare (sampleRate);
    voiceB.prepare (sampleRate);
}

void ReverbTank::reset() noexcept
{
    std::fill (lineStore.begin(), lineStore.end(), 0.0f);
    std::fill (diffuserStore.begin(), diffuserStore.end(), 0.0f);
    dampState.fill (0.0f);
    voiceA.clear();
    voiceB.clear();
}

void ReverbTank::update (const WorkingValues& values) noexcept
{
    mode = std::clamp (values.mode, 0, 2);
    const auto room = mode == 0;
    const auto& table = room ? roomDelaysMs : hallDelaysMs;

    for (size_t i = 0; i < numLines; ++i)
    {
        delayMs[i] = values.size / 100.0f * table[i];
        nominalDelay[i] = delayMs[i] * 0.001f * sampleRateF;
    }

    const auto dampingEff = room ? values.damping * 1.05f : values.damping;
    const auto x = 1.0f - dampingEff * 0.01f * 0.93f;
    dampCoef = x < 0.01f ? 0.01f : std::min (x, 0.99f);

    gB = std::clamp (room ? 0.78f * values.diffusion / 100.0f * 1.25f : 0.78f * values.diffusion / 100.0f, 0.0f, 0.85f);

    phaseStep = values.modRateHz / sampleRateF;

    const auto offset = room ? 0.25f : 0.125f;
    for (size_t i = 0; i < numLines; ++i)
        phaseOffset[i] = static_cast<float> (i) * offset;

    if (room)
    {
        const auto a = values.epicEngine;
        modulation = (1.0f + a * 0.01f * 0.08f) * 0.15f * (values.modDepth * 0.01f * 0.002f * sampleRateF);
        minimumDelay = 3.0f;
        const auto T = values.decaySec * 0.55f * (1.0f + a * 0.01f * 0.04f);
        for (size_t i = 0; i < numLines; ++i)
            loopGain[i] = std::min (std::pow (10.0f, delayMs[i] * 0.001f * (-0.45f) / T), 0.94f);
        drive = 1.05f;
        inject = 0.0f;
        shimmerOut = 0.0f;
    }
    else
    {
        const auto cave = mode == 2;
        const auto e = std::min (values.epicEngine, 80.0f) / 100.0f;
        const auto base = values.modDepth * 0.01f * 0.0035f * sampleRateF;
        modulation = cave ? base * (1.0f + 0.32f * e) * 1.5f : base * (1.0f + 0.32f * e);
        minimumDelay = 5.0f;
        const auto T = values.decaySec * (1.0f + 0.4f * e);
        const auto F = cave ? -0.45f : 2.55f * e - 3.0f;
        for (size_t i = 0; i < numLines; ++i)
            loopGain[i] = std::min (std::pow (10.0f, delayMs[i] * 0.001f * F / T), 0.9985f);
        drive = 1.0f + 0.08f * e;
        inject = cave ? 0.005f * e : 0.002f * e;
        shimmerOut = cave ? 0.15f * e : 0.0f;
    }
}

size_t ReverbTank::memoryBytes() const noexcept
{
    return (lineStore.size() + diffuserStore.size() + sineTable.size()) * sizeof (float)
           + voiceA.memoryBytes() + voiceB.memoryBytes();
}

//==============================================================================
bool ReverbTank::process (float xL, float xR, float& wetL, float& wetR) noexcept
{
    return process (&xL, &xR, &wetL, &wetR, 1);
}

bool ReverbTank::process (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    if (lineLength == 0)
    {
        std::fill_n (outL, numSamples, 0.0f);
        std::fill_n (outR, numSamples, 0.0f);
        return false;
    }

    switch (mode)
    {
        case 0: return run<0> (inL, inR, outL, outR, numSamples);
        case 1: return run<1> (inL, inR, outL, outR, numSamples);
        default: return run<2> (inL, inR, outL, outR, numSamples);
    }
}

// Selects by mask-free arithmetic, so the compiler keeps these loops free of branches: adding or
// subtracting 0 leaves a value as it is.
template <int Mode>
bool ReverbTank::run (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    constexpr size_t N = Mode == 0 ? 4 : 8;
    constexpr float sineScale = static_cast<float> (sineTableSize - 1);

    const auto length = static_cast<float> (lineLength);
    const auto* sine = sineTable.data();
    auto* lines = lineStore.data();
    auto* diffusers = diffuserStore.data();
    bool nonFinite = false;

    for (int n = 0; n < numSamples; ++n)
    {
        alignas (32) Lanes fraction, position, tap, held, y, h, w;
        alignas (32) std::array<int, numLines> slot, diffuserSlot;
        alignas (32) Lanes writePosition;
        for (size_t i = 0; i < N; ++i)
            writePosition[i] = static_cast<float> (halfWrite[i / 4]);

        // Every read of the sample period happens before any write.
        for (size_t i = 0; i < N; ++i)
        {
            auto ph = phase[i] + phaseOffset[i];
            ph = ph - (ph >= 1.0f ? 1.0f : 0.0f);
            const auto p = ph * sineScale;
            slot[i] = static_cast<int> (p);
            fraction[i] = p - static_cast<float> (slot[i]);
        }

        for (size_t i = 0; i < N; ++i)
        {
            const auto* entry = sine + 2 * slot[i];
            fraction[i] = entry[0] + entry[1] * fraction[i];
        }

        // The read delay stays between the minimum delay and the line length (at most 0.24 s of
        // the 0.6 s line), so the read position wraps at most once each way; a position just
        // below 0 can round up to the length itself.
        for (size_t i = 0; i < N; ++i)
        {
            auto d = fraction[i] * modulation + nominalDelay[i];
            d = d < minimumDelay ? minimumDelay : d;
            auto pos = writePosition[i] - d;
            pos = pos + (pos < 0.0f ? length : 0.0f);
            pos = pos - (pos >= length ? length : 0.0f);
            pos = pos >= 0.0f ? pos : 0.0f;
            slot[i] = static_cast<int> (pos);
            position[i] = pos - static_cast<float> (slot[i]);
            diffuserSlot[i] = diffuserOffsets[i] + diffuserWrite[i];
        }

        for (size_t i = 0; i < N; ++i)
        {
            const auto* line = lines + static_cast<int> (i) * lineLength;
            const auto k = slot[i];
            const auto a = line[k];
            const auto b = line[k + 1 < lineLength ? k + 1 : 0];
            tap[i] = a + (b - a) * position[i];
            held[i] = diffusers[diffuserSlot[i]];
        }

        for (size_t i = 0; i < N; ++i)
        {
            const auto ph = phase[i] + phaseStep;
            phase[i] = ph - (ph >= 1.0f ? 1.0f : 0.0f);
        }

        // In-loop allpass, then damping.
        for (size_t i = 0; i < N; ++i)
        {
            const auto v = tap[i] - gB * held[i];
            tap[i] = v;
            const auto out = v * gB + held[i];
            dampState[i] = dampState[i] + (out - dampState[i]) * dampCoef;
            y[i] = dampState[i];
        }

        for (size_t i = 0; i < N; ++i)
            diffusers[diffuserSlot[i]] = tap[i];

        for (size_t i = 0; i < N; ++i)
        {
            const auto next = diffuserWrite[i] + 1;
            diffuserWrite[i] = next >= diffuserLengths[i] ? 0 : next;
        }

        float wetL, wetR;
        if constexpr (Mode == 0)
        {
            hadamard<4> (y, h, 0.5f, hadamard4);

            const auto inputL = 0.8f * inL[n], inputR = 0.8f * inR[n];
            for (size_t i = 0; i < 4; ++i)
                w[i] = (loopGain[i] * h[i] + (i < 2 ? inputL : inputR)) * 1.05f;

            wetL = (0.3f * y[1] + 0.4f * y[0]) * 0.15f + (y[0] - y[1]) * 0.6f;
            wetR = (0.3f * y[3] + 0.4f * y[2]) * 0.15f + (y[2] - y[3]) * 0.6f;
        }
        else
        {
            hadamard<8> (y, h, 0.35355338f, hadamard8);

            const auto shA = voiceA.process ((h[0] + h[1] + h[2] + h[3]) * 0.25f);
            const auto shB = voiceB.process ((h[4] + h[5] + h[6] + h[7]) * 0.25f);

            const auto inputL = 0.65f * inL[n], inputR = 0.65f * inR[n];
            const auto injectL = inject * shA, injectR = inject * shB;
            for (size_t i = 0; i < 4; ++i)
                w[i] = (loopGain[i] * h[i] + inputL + injectL) * drive;
            for (size_t i = 4; i < 8; ++i)
                w[i] = (loopGain[i] * h[i] + inputR + injectR) * drive;

            wetL = 0.55f * (y[0] - y[1] + y[2] - y[3]);
            wetR = 0.55f * (y[4] - y[5] + y[6] - y[7]);
            if constexpr (Mode == 2)
            {
                wetL = wetL + shimmerOut * shA;
                wetR = wetR + shimmerOut * shB;
            }
        }

        // Soft clip; a NaN is written as 0.
        for (size_t i = 0; i < N; ++i)
        {
            const auto t = fastTanh (w[i]);
            w[i] = t == t ? t : 0.0f;
        }

        for (size_t half = 0; half < N / 4; ++half)
        {
            const auto index = halfWrite[half];
            for (size_t j = 0; j < 4; ++j)
                lines[static_cast<int> (4 * half + j) * lineLength + index] = w[4 * half + j];
            halfWrite[half] = index + 1 >= lineLength ? 0 : index + 1;
        }

        if (! std::isfinite (wetL))
        {
            wetL = 0.0f;
            nonFinite = true;
        }
        if (! std::isfinite (wetR))
        {
            wetR = 0.0f;
            nonFinite = true;
        }
        outL[n] = wetL;
        outR[n] = wetR;
    }

    return nonFinite;
}

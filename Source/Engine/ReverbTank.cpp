#include "Engine/ReverbTank.h"

#include "Engine/FastTanh.h"

#include <algorithm>
#include <cmath>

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

namespace
{
// Sign columns of the Hadamard matrices as lane vectors: entry k of column j is sign (k, j), for
// outputs 0 to 3 (low) and 4 to 7 (high).
struct SignColumns
{
    std::array<std::array<float, 4>, 8> low {}, high {};

    constexpr SignColumns()
    {
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < 4; ++k)
            {
                low[static_cast<size_t> (j)][static_cast<size_t> (k)] = hadamardSign (k, j);
                high[static_cast<size_t> (j)][static_cast<size_t> (k)] = hadamardSign (k + 4, j);
            }
    }
};

constexpr SignColumns signColumns;

Float4 keepWhere (Float4 mask, Float4 value) noexcept { return Float4::keep (mask, value); }
} // namespace

// One sample period per pass. Everything block-constant is loaded into registers first; lines
// 0 to 3 form the low half of lanes, lines 4 to 7 the high half. Conditional steps are written
// as "subtract the masked constant", which leaves a value as it is where the mask is clear.
template <int Mode>
bool ReverbTank::run (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    constexpr int halves = Mode == 0 ? 1 : 2;

    const auto one = Float4::broadcast (1.0f);
    const auto zero = Float4::broadcast (0.0f);
    const auto sineScale = Float4::broadcast (static_cast<float> (sineTableSize - 1));
    const auto length = Float4::broadcast (static_cast<float> (lineLength));
    const auto minimum = Float4::broadcast (minimumDelay);
    const auto swing = Float4::broadcast (modulation);
    const auto step = Float4::broadcast (phaseStep);
    const auto allpass = Float4::broadcast (gB);
    const auto damp = Float4::broadcast (dampCoef);

    Float4 phases[2], offsets[2], damped[2], nominal[2], gains[2];
    for (int h = 0; h < halves; ++h)
    {
        phases[h] = Float4::load (phase.data() + 4 * h);
        offsets[h] = Float4::load (phaseOffset.data() + 4 * h);
        damped[h] = Float4::load (dampState.data() + 4 * h);
        nominal[h] = Float4::load (nominalDelay.data() + 4 * h);
        gains[h] = Float4::load (loopGain.data() + 4 * h);
    }

    const auto* sine = sineTable.data();
    auto* lines = lineStore.data();
    auto* diffusers = diffuserStore.data();
    bool nonFinite = false;

    for (int n = 0; n < numSamples; ++n)
    {
        alignas (16) float y[8], h[8], written[8], stored[4];
        alignas (16) std::int32_t slot[4];

        // Every read of the sample period happens before any write.
        for (int half = 0; half < halves; ++half)
        {
            auto ph = phases[half] + offsets[half];
            ph = ph - keepWhere (Float4::atLeast (ph, one), one);
            const auto p = ph * sineScale;
            p.truncate (slot);
            const auto frac = p - Float4::fromInts (slot);
            const auto* e0 = sine + 2 * slot[0];
            const auto* e1 = sine + 2 * slot[1];
            const auto* e2 = sine + 2 * slot[2];
            const auto* e3 = sine + 2 * slot[3];
            const auto s = Float4::set (e0[0], e1[0], e2[0], e3[0]) + Float4::set (e0[1], e1[1], e2[1], e3[1]) * frac;

            // The read delay stays between the minimum delay and the line length (at most 0.24 s
            // of the 0.6 s line), so the read position wraps at most once each way; a position
            // just below 0 can round up to the length itself.
            const auto d = Float4::maxOf (minimum, s * swing + nominal[half]);
            auto pos = Float4::broadcast (static_cast<float> (halfWrite[static_cast<size_t> (half)])) - d;
            pos = pos + keepWhere (Float4::lessThan (pos, zero), length);
            pos = pos - keepWhere (Float4::atLeast (pos, length), length);
            pos = Float4::maxOf (pos, zero);
            pos.truncate (slot);
            const auto fraction = pos - Float4::fromInts (slot);

            // Built straight from the loaded values: storing them to memory one by one and
            // reloading as a vector would stall on store forwarding.
            const auto* l0 = lines + (4 * half + 0) * lineLength;
            const auto* l1 = lines + (4 * half + 1) * lineLength;
            const auto* l2 = lines + (4 * half + 2) * lineLength;
            const auto* l3 = lines + (4 * half + 3) * lineLength;
            const auto following = [this] (int k) { return k + 1 < lineLength ? k + 1 : 0; };
            const auto a = Float4::set (l0[slot[0]], l1[slot[1]], l2[slot[2]], l3[slot[3]]);
            const auto b = Float4::set (l0[following (slot[0])], l1[following (slot[1])], l2[following (slot[2])], l3[following (slot[3])]);
            const auto tap = a + (b - a) * fraction;

            const auto* w = diffuserWrite.data() + 4 * half;
            const auto* o = diffuserOffsets.data() + 4 * half;
            const auto heldV = Float4::set (diffusers[o[0] + w[0]], diffusers[o[1] + w[1]], diffusers[o[2] + w[2]],
                                            diffusers[o[3] + w[3]]);

            const auto advanced = phases[half] + step;
            phases[half] = advanced - keepWhere (Float4::atLeast (advanced, one), one);

            // In-loop allpass, then damping.
            const auto v = tap - allpass * heldV;
            const auto out = v * allpass + heldV;
            damped[half] = damped[half] + (out - damped[half]) * damp;
            damped[half].store (y + 4 * half);

            v.store (stored);
            for (int j = 0; j < 4; ++j)
            {
                const auto line = static_cast<size_t> (4 * half + j);
                diffusers[diffuserOffsets[line] + diffuserWrite[line]] = stored[j];
                const auto next = diffuserWrite[line] + 1;
                diffuserWrite[line] = next >= diffuserLengths[line] ? 0 : next;
            }
        }

        // Hadamard matrix, each output summed left to right over the lines.
        constexpr int size = Mode == 0 ? 4 : 8;
        auto low = Float4::broadcast (y[0]);
        auto high = low;
        for (int j = 1; j < size; ++j)
        {
            const auto yj = Float4::broadcast (y[j]);
            low = low + Float4::load (signColumns.low[static_cast<size_t> (j)].data()) * yj;
            if constexpr (Mode != 0)
                high = high + Float4::load (signColumns.high[static_cast<size_t> (j)].data()) * yj;
        }

        Float4 values[2];
        float wetL, wetR;
        if constexpr (Mode == 0)
        {
            low = low * Float4::broadcast (0.5f);
            const auto inputL = 0.8f * inL[n], inputR = 0.8f * inR[n];
            values[0] = (gains[0] * low + Float4::set (inputL, inputL, inputR, inputR)) * Float4::broadcast (1.05f);

            wetL = (0.3f * y[1] + 0.4f * y[0]) * 0.15f + (y[0] - y[1]) * 0.6f;
            wetR = (0.3f * y[3] + 0.4f * y[2]) * 0.15f + (y[2] - y[3]) * 0.6f;
        }
        else
        {
            const auto scale = Float4::broadcast (0.35355338f);
            low = low * scale;
            high = high * scale;
            low.store (h);
            high.store (h + 4);

            float shA, shB;
            ShimmerVoice::processPair (voiceA, voiceB, (h[0] + h[1] + h[2] + h[3]) * 0.25f,
                                       (h[4] + h[5] + h[6] + h[7]) * 0.25f, shA, shB);

            const auto driveV = Float4::broadcast (drive);
            values[0] = (gains[0] * low + Float4::broadcast (0.65f * inL[n]) + Float4::broadcast (inject * shA)) * driveV;
            values[1] = (gains[1] * high + Float4::broadcast (0.65f * inR[n]) + Float4::broadcast (inject * shB)) * driveV;

            wetL = 0.55f * (y[0] - y[1] + y[2] - y[3]);
            wetR = 0.55f * (y[4] - y[5] + y[6] - y[7]);
            if constexpr (Mode == 2)
            {
                wetL = wetL + shimmerOut * shA;
                wetR = wetR + shimmerOut * shB;
            }
        }

        // Soft clip and write; a NaN is written as 0.
        for (int half = 0; half < halves; ++half)
        {
            const auto t = fastTanh (values[half]);
            Float4::keep (Float4::isNumber (t), t).store (written + 4 * half);

            const auto index = halfWrite[static_cast<size_t> (half)];
            for (int j = 0; j < 4; ++j)
                lines[(4 * half + j) * lineLength + index] = written[4 * half + j];
            halfWrite[static_cast<size_t> (half)] = index + 1 >= lineLength ? 0 : index + 1;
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

    for (int h = 0; h < halves; ++h)
    {
        phases[h].store (phase.data() + 4 * h);
        damped[h].store (dampState.data() + 4 * h);
    }

    return nonFinite;
}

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

// Where each line's in-loop allpass starts in the shared buffer.
constexpr std::array<std::int32_t, ReverbTank::numLines> diffuserOffsets { diffuserOffset (0), diffuserOffset (1),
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
        sineTable[static_cast<size_t> (2 * i)] =
            std::sin (twoPi * static_cast<float> (i) / static_cast<float> (sineTableSize - 1));
    for (int i = 0; i < sineTableSize; ++i)
    {
        const auto next = std::min (i + 1, sineTableSize - 1);
        sineTable[static_cast<size_t> (2 * i + 1)] =
            sineTable[static_cast<size_t> (2 * next)] - sineTable[static_cast<size_t> (2 * i)];
    }

    const auto newLength = std::max (static_cast<int> (0.6000000238418579 * sampleRate), 0);
    lineLength = newLength;
    lineStore.assign (2 * halfStride(), 0.0f);
    for (auto& index : halfWrite)
        if (index >= newLength)
            index = 0;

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
        drive = 1.0f + 0.08f * e;

        // The drive multiplies the loop gain as well, so the cap applies to their product: apart
        // from the shimmer injection, a pass through the loop never gains more than 0.9985.
        const auto cap = 0.9985f / drive;
        for (size_t i = 0; i < numLines; ++i)
            loopGain[i] = std::min (std::pow (10.0f, delayMs[i] * 0.001f * F / T), cap);
        inject = cave ? 0.005f * e : 0.002f * e;
        shimmerOut = cave ? 0.15f * e : 0.0f;
    }
}

std::vector<float> ReverbTank::copyLine (int line) const
{
    std::vector<float> samples (static_cast<size_t> (lineLength));
    const auto* data = lineStore.data() + static_cast<size_t> (line / 4) * halfStride() + line % 4;
    for (size_t t = 0; t < samples.size(); ++t)
        samples[t] = data[4 * t];
    return samples;
}

void ReverbTank::fillLine (int line, float value) noexcept
{
    auto* data = lineStore.data() + static_cast<size_t> (line / 4) * halfStride() + line % 4;
    for (int t = 0; t <= lineLength; ++t)
        data[4 * t] = value;
}

double ReverbTank::lineEnergy() const noexcept
{
    // Both halves, without their guard samples (copies of sample 0).
    double sum = 0.0;
    for (size_t h = 0; h < 2; ++h)
    {
        const auto* data = lineStore.data() + h * halfStride();
        for (size_t i = 0; i < 4 * static_cast<size_t> (lineLength); ++i)
            sum += static_cast<double> (data[i]) * static_cast<double> (data[i]);
    }
    return sum;
}

size_t ReverbTank::memoryBytes() const noexcept
{
    return (lineStore.size() + diffuserStore.size() + sineTable.size()) * sizeof (float) + voiceA.memoryBytes()
           + voiceB.memoryBytes();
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
        case 0:
            return run<0> (inL, inR, outL, outR, numSamples);
        case 1:
            return run<1> (inL, inR, outL, outR, numSamples);
        default:
            return run<2> (inL, inR, outL, outR, numSamples);
    }
}

namespace
{
// Sign columns of the Hadamard matrices as lane vectors: entry k of column j is sign (k, j), for
// outputs 0 to 3.
struct SignColumns
{
    std::array<std::array<float, 4>, 8> low {};

    constexpr SignColumns()
    {
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < 4; ++k)
                low[static_cast<size_t> (j)][static_cast<size_t> (k)] = hadamardSign (k, j);
    }
};

// Outputs 4 to 7 mirror outputs 0 to 3: the same signs for lines 0 to 3, the opposite for 4 to 7.
constexpr bool highOutputsMirrorLowOutputs()
{
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 8; ++j)
            if (hadamardSign (k + 4, j) != (j < 4 ? 1.0f : -1.0f) * hadamardSign (k, j))
                return false;
    return true;
}

static_assert (highOutputsMirrorLowOutputs());

constexpr SignColumns signColumns;
} // namespace

#if defined(_MSC_VER) && ! defined(__clang__)
    #define NIMBARA_ALWAYS_INLINE __forceinline
#else
    #define NIMBARA_ALWAYS_INLINE inline __attribute__ ((always_inline))
#endif

// The block-constant values and the running state of one half of the lines (0 to 3 or 4 to 7),
// held in registers for a whole run.
struct ReverbTank::Half
{
    Float4 phase, offset, damped, nominal, gain;
    float* lines; // interleaved: sample t of line 4h + j at lines[4t + j]
    const std::int32_t* diffuserOffset;
    std::int32_t* diffuserWrite;
    const std::int32_t* diffuserLength;
};

struct ReverbTank::Constants
{
    Float4 one, zero, sineScale, length, minimum, swing, step, allpass, damp;
    const float* sine;
    float* diffusers;
};

// Where the four lines of one half are read in one sample period (element index into the
// interleaved lines, and the fraction towards the next sample); advances their phases.
// Conditional steps are written as "add or subtract the masked constant", which leaves a value
// as it is where the mask is clear.
NIMBARA_ALWAYS_INLINE void ReverbTank::planHalf (Half& half, int writeIndex, const Constants& c, std::int32_t* slot,
                                                 float* fraction) noexcept
{
    auto ph = half.phase + half.offset;
    ph = ph - Float4::keep (Float4::atLeast (ph, c.one), c.one);
    const auto p = ph * c.sineScale;
    p.truncate (slot);
    const auto frac = p - Float4::fromInts (slot);
    const auto* e0 = c.sine + 2 * slot[0];
    const auto* e1 = c.sine + 2 * slot[1];
    const auto* e2 = c.sine + 2 * slot[2];
    const auto* e3 = c.sine + 2 * slot[3];
    const auto s = Float4::set (e0[0], e1[0], e2[0], e3[0]) + Float4::set (e0[1], e1[1], e2[1], e3[1]) * frac;

    // The read delay stays between the minimum delay and the line length (at most 0.24 s of the
    // 0.6 s line), so the read position wraps at most once each way; a position just below 0 can
    // round up to the length itself.
    const auto d = Float4::maxOf (c.minimum, s * c.swing + half.nominal);
    auto pos = Float4::broadcast (static_cast<float> (writeIndex)) - d;
    pos = pos + Float4::keep (Float4::lessThan (pos, c.zero), c.length);
    pos = pos - Float4::keep (Float4::atLeast (pos, c.length), c.length);
    pos = Float4::maxOf (pos, c.zero);
    pos.truncate (slot);
    (pos - Float4::fromInts (slot)).store (fraction);
    for (int j = 0; j < 4; ++j)
        slot[j] = 4 * slot[j] + j;

    const auto advanced = half.phase + c.step;
    half.phase = advanced - Float4::keep (Float4::atLeast (advanced, c.one), c.one);
}

// Reads, diffuses and damps the four lines of one half for one sample period, at the places
// planned for it.
NIMBARA_ALWAYS_INLINE Float4 ReverbTank::readHalf (Half& half, const std::int32_t* slot, const float* fraction,
                                                   const Constants& c) noexcept
{
    // Built straight from the loaded values: storing them one by one and reloading them as a
    // vector would stall on store forwarding. The guard sample after the end of each line
    // mirrors its first sample, so the next slot never wraps.
    const auto* l = half.lines;
    const auto a = Float4::set (l[slot[0]], l[slot[1]], l[slot[2]], l[slot[3]]);
    const auto b = Float4::set (l[slot[0] + 4], l[slot[1] + 4], l[slot[2] + 4], l[slot[3] + 4]);
    const auto tap = a + (b - a) * Float4::load (fraction);

    const auto* o = half.diffuserOffset;
    auto* w = half.diffuserWrite;
    const auto held =
        Float4::set (c.diffusers[o[0] + w[0]], c.diffusers[o[1] + w[1]], c.diffusers[o[2] + w[2]], c.diffusers[o[3] + w[3]]);

    // In-loop allpass, then damping.
    const auto v = tap - c.allpass * held;
    const auto out = v * c.allpass + held;
    half.damped = half.damped + (out - half.damped) * c.damp;

    alignas (16) float stored[4];
    v.store (stored);
    for (int j = 0; j < 4; ++j)
        c.diffusers[o[j] + w[j]] = stored[j];

#if NIMBARA_SSE2
    const auto next = _mm_add_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (w)), _mm_set1_epi32 (1));
    const auto lengths = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (half.diffuserLength));
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (w), _mm_and_si128 (next, _mm_cmplt_epi32 (next, lengths)));
#else
    for (int j = 0; j < 4; ++j)
        w[j] = w[j] + 1 >= half.diffuserLength[j] ? 0 : w[j] + 1;
#endif

    return half.damped;
}

// Soft-clips four values and writes them into the half's lines; a NaN is written as 0.
NIMBARA_ALWAYS_INLINE void ReverbTank::writeHalf (Half& half, int& writeIndex, Float4 values) noexcept
{
    const auto clipped = Float4::keep (Float4::isNumber (values), fastTanh (values));
    clipped.store (half.lines + 4 * writeIndex);
    if (writeIndex == 0)
        clipped.store (half.lines + 4 * lineLength);
    writeIndex = writeIndex + 1 >= lineLength ? 0 : writeIndex + 1;
}

template <int Mode>
bool ReverbTank::run (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept
{
    Constants c;
    c.one = Float4::broadcast (1.0f);
    c.zero = Float4::broadcast (0.0f);
    c.sineScale = Float4::broadcast (static_cast<float> (sineTableSize - 1));
    c.length = Float4::broadcast (static_cast<float> (lineLength));
    c.minimum = Float4::broadcast (minimumDelay);
    c.swing = Float4::broadcast (modulation);
    c.step = Float4::broadcast (phaseStep);
    c.allpass = Float4::broadcast (gB);
    c.damp = Float4::broadcast (dampCoef);
    c.sine = sineTable.data();
    c.diffusers = diffuserStore.data();

    auto makeHalf = [this] (int h) {
        Half half;
        half.phase = Float4::load (phase.data() + 4 * h);
        half.offset = Float4::load (phaseOffset.data() + 4 * h);
        half.damped = Float4::load (dampState.data() + 4 * h);
        half.nominal = Float4::load (nominalDelay.data() + 4 * h);
        half.gain = Float4::load (loopGain.data() + 4 * h);
        half.lines = lineStore.data() + static_cast<size_t> (h) * halfStride();
        half.diffuserOffset = diffuserOffsets.data() + 4 * h;
        half.diffuserWrite = diffuserWrite.data() + 4 * h;
        half.diffuserLength = diffuserLengths.data() + 4 * h;
        return half;
    };

    auto lowHalf = makeHalf (0);
    auto highHalf = makeHalf (Mode == 0 ? 0 : 1);
    auto writeLow = halfWrite[0], writeHigh = halfWrite[1];
    bool nonFinite = false;

    // Where the lines are read does not depend on the signal, so it is planned for a stretch of
    // samples first; the loop that follows is shorter, and the processor overlaps more of it.
    constexpr int stretch = 32;
    alignas (16) std::int32_t slots[stretch][8];
    alignas (16) float fractions[stretch][8];
    ShimmerVoice::Step shimmerSteps[Mode == 0 ? 1 : stretch];
    bool shimmerPlanned = false;

    for (int n = 0; n < numSamples; ++n)
    {
        const auto k = n % stretch;
        if (k == 0)
        {
            const auto count = std::min (stretch, numSamples - n);
            if constexpr (Mode != 0)
                shimmerPlanned = ShimmerVoice::planPair (voiceA, voiceB, shimmerSteps, count);

            auto low = writeLow, high = writeHigh;
            for (int m = 0; m < count; ++m)
            {
                planHalf (lowHalf, low, c, slots[m], fractions[m]);
                low = low + 1 >= lineLength ? 0 : low + 1;
                if constexpr (Mode != 0)
                {
                    planHalf (highHalf, high, c, slots[m] + 4, fractions[m] + 4);
                    high = high + 1 >= lineLength ? 0 : high + 1;
                }
            }
        }

        // Every read of the sample period happens before any write.
        alignas (16) float y[8];
        const auto yLow = readHalf (lowHalf, slots[k], fractions[k], c);
        yLow.store (y);
        Float4 yHigh;
        if constexpr (Mode != 0)
        {
            yHigh = readHalf (highHalf, slots[k] + 4, fractions[k] + 4, c);
            yHigh.store (y + 4);
        }

        // Hadamard matrix, each output summed left to right over the lines. Outputs k and k + 4
        // share their signs for lines 0 to 3 and have opposite signs for lines 4 to 7, so the
        // first partial sums serve both halves, and later terms are added to one and subtracted
        // from the other (the same as adding the negated term).
        const auto sign = [] (int j) { return Float4::load (signColumns.low[static_cast<size_t> (j)].data()); };
        auto hLow = Float4::spread<0> (yLow);
        hLow = hLow + sign (1) * Float4::spread<1> (yLow);
        hLow = hLow + sign (2) * Float4::spread<2> (yLow);
        hLow = hLow + sign (3) * Float4::spread<3> (yLow);

        auto hHigh = hLow;
        if constexpr (Mode != 0)
        {
            const Float4 terms[] { sign (4) * Float4::spread<0> (yHigh), sign (5) * Float4::spread<1> (yHigh),
                                   sign (6) * Float4::spread<2> (yHigh), sign (7) * Float4::spread<3> (yHigh) };
            for (const auto term : terms)
            {
                hLow = hLow + term;
                hHigh = hHigh - term;
            }
        }

        float wetL, wetR;
        if constexpr (Mode == 0)
        {
            hLow = hLow * Float4::broadcast (0.5f);
            const auto inputL = 0.8f * inL[n], inputR = 0.8f * inR[n];
            writeHalf (lowHalf, writeLow,
                       (lowHalf.gain * hLow + Float4::set (inputL, inputL, inputR, inputR)) * Float4::broadcast (1.05f));

            wetL = (0.3f * y[1] + 0.4f * y[0]) * 0.15f + (y[0] - y[1]) * 0.6f;
            wetR = (0.3f * y[3] + 0.4f * y[2]) * 0.15f + (y[2] - y[3]) * 0.6f;
        }
        else
        {
            alignas (16) float h[8];
            const auto scale = Float4::broadcast (0.35355338f);
            hLow = hLow * scale;
            hHigh = hHigh * scale;
            hLow.store (h);
            hHigh.store (h + 4);

            float shA, shB;
            const auto shimmerInA = (h[0] + h[1] + h[2] + h[3]) * 0.25f;
            const auto shimmerInB = (h[4] + h[5] + h[6] + h[7]) * 0.25f;
            if (shimmerPlanned)
                ShimmerVoice::runPair (voiceA, voiceB, shimmerSteps[k], shimmerInA, shimmerInB, shA, shB);
            else
                ShimmerVoice::processPair (voiceA, voiceB, shimmerInA, shimmerInB, shA, shB);

            const auto driveV = Float4::broadcast (drive);
            writeHalf (lowHalf, writeLow,
                       (lowHalf.gain * hLow + Float4::broadcast (0.65f * inL[n]) + Float4::broadcast (inject * shA))
                           * driveV);
            writeHalf (highHalf, writeHigh,
                       (highHalf.gain * hHigh + Float4::broadcast (0.65f * inR[n]) + Float4::broadcast (inject * shB))
                           * driveV);

            wetL = 0.55f * (y[0] - y[1] + y[2] - y[3]);
            wetR = 0.55f * (y[4] - y[5] + y[6] - y[7]);
            if constexpr (Mode == 2)
            {
                wetL = wetL + shimmerOut * shA;
                wetR = wetR + shimmerOut * shB;
            }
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

    lowHalf.phase.store (phase.data());
    lowHalf.damped.store (dampState.data());
    halfWrite[0] = writeLow;
    if constexpr (Mode != 0)
    {
        highHalf.phase.store (phase.data() + 4);
        highHalf.damped.store (dampState.data() + 4);
        halfWrite[1] = writeHigh;
    }

    return nonFinite;
}

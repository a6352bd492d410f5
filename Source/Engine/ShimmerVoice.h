#pragma once

#include "Engine/DelayLine.h"

#include <algorithm>
#include <array>

// Grain voice of the tank: two read heads on a short buffer, staggered by half a grain and
// crossfaded by half-sine windows, smoothed by a one-pole low-pass. Each read delay grows by one
// sample per sample, so a grain holds one input value for a window period, then jumps forward.
class ShimmerVoice
{
public:
    static constexpr int windowLength = 512;

    // Sizes the buffer for two grain lengths, restarts the phases and clears. Allocates.
    void prepare (double sampleRate);

    // Empties the buffer and the smoothing state; the grain phases run on.
    void clear() noexcept;

    float process (float x) noexcept
    {
        if (buffer.empty())
            return x;

        const auto index = buffer.getWriteIndex();
        buffer.data()[index] = x;

        const auto wA = weight (phaseA);
        const auto wB = weight (phaseB);
        const auto rA = buffer.read (static_cast<float> (index) - windowSize * phaseA);
        const auto rB = buffer.read (static_cast<float> (index) - windowSize * phaseB);
        const auto out = (rA * wA + rB * wB) / (wA + wB + 0.000001f);

        phaseA = wrap (phaseA + phaseStep);
        phaseB = wrap (phaseB + phaseStep);
        buffer.push (x);

        smoothed = smoothed + (out - smoothed) * 0.22f;
        return smoothed;
    }

    // Runs two voices that were prepared together and have run on the same samples since: their
    // grain phases and write positions agree, so the window weights and read positions are found
    // once for both. Voices out of step are run one by one.
    static void processPair (ShimmerVoice& a, ShimmerVoice& b, float xa, float xb, float& ya, float& yb) noexcept
    {
        Step step;
        if (! planPair (a, b, &step, 1))
        {
            ya = a.process (xa);
            yb = b.process (xb);
            return;
        }

        runPair (a, b, step, xa, xb, ya, yb);
    }

    // The fractional read of DelayLine::read, with the position resolved once for any buffer of
    // the same length.
    struct Read
    {
        Read() = default;

        Read (int length, float position) noexcept
        {
            position = DelayLine::wrapPosition (position, static_cast<float> (length));

            i = static_cast<int> (position);
            frac = position - static_cast<float> (i);
            if (i < 0 || i >= length)
                i = 0;
            next = i + 1 < length ? i + 1 : 0;
        }

        float operator() (const float* data) const noexcept
        {
            const auto first = data[i];
            return first + (data[next] - first) * frac;
        }

        int i = 0, next = 0;
        float frac = 0.0f;
    };

    // One sample period of a pair in step, worked out ahead: the window weights and where both
    // grains read.
    struct Step
    {
        float wA, wB, sum;
        Read readA, readB;
    };

    // Plans the next `count` samples of a pair in step and advances both voices' grain phases
    // past them; each planned sample must then be run with runPair, in order. Returns false,
    // planning nothing, for voices out of step.
    static bool planPair (ShimmerVoice& a, ShimmerVoice& b, Step* steps, int count) noexcept
    {
        if (! inStep (a, b))
            return false;

        const auto length = a.buffer.size();
        auto index = a.buffer.getWriteIndex();
        for (int m = 0; m < count; ++m)
        {
            auto& step = steps[m];
            step.wA = a.weight (a.phaseA);
            step.wB = a.weight (a.phaseB);
            step.readA = Read (length, static_cast<float> (index) - a.windowSize * a.phaseA);
            step.readB = Read (length, static_cast<float> (index) - a.windowSize * a.phaseB);
            step.sum = step.wA + step.wB + 0.000001f;

            a.phaseA = wrap (a.phaseA + a.phaseStep);
            a.phaseB = wrap (a.phaseB + a.phaseStep);
            index = index + 1 < length ? index + 1 : 0;
        }
        b.phaseA = a.phaseA;
        b.phaseB = a.phaseB;
        return true;
    }

    static void runPair (ShimmerVoice& a, ShimmerVoice& b, const Step& step, float xa, float xb, float& ya,
                         float& yb) noexcept
    {
        const auto index = a.buffer.getWriteIndex();
        auto* dataA = a.buffer.data();
        auto* dataB = b.buffer.data();
        dataA[index] = xa;
        dataB[index] = xb;

        const auto outA = (step.readA (dataA) * step.wA + step.readB (dataA) * step.wB) / step.sum;
        const auto outB = (step.readA (dataB) * step.wA + step.readB (dataB) * step.wB) / step.sum;
        a.buffer.push (xa);
        b.buffer.push (xb);

        a.smoothed = a.smoothed + (outA - a.smoothed) * 0.22f;
        b.smoothed = b.smoothed + (outB - b.smoothed) * 0.22f;
        ya = a.smoothed;
        yb = b.smoothed;
    }

    float getWindowSize() const noexcept { return windowSize; }
    float getPhaseA() const noexcept { return phaseA; }
    float getPhaseB() const noexcept { return phaseB; }
    float getSmoothed() const noexcept { return smoothed; }
    const DelayLine& getBuffer() const noexcept { return buffer; }
    size_t memoryBytes() const noexcept { return static_cast<size_t> (buffer.size()) * sizeof (float); }

private:
    static bool inStep (const ShimmerVoice& a, const ShimmerVoice& b) noexcept
    {
        return ! a.buffer.empty() && a.buffer.size() == b.buffer.size()
               && a.buffer.getWriteIndex() == b.buffer.getWriteIndex() && a.phaseA == b.phaseA && a.phaseB == b.phaseB
               && a.windowSize == b.windowSize && a.phaseStep == b.phaseStep;
    }

    float weight (float phase) const noexcept
    {
        const auto p = phase * static_cast<float> (windowLength - 1);
        const auto k = static_cast<int> (p);
        const auto a = window[static_cast<size_t> (k)];
        return a + (window[static_cast<size_t> (std::min (k + 1, windowLength - 1))] - a) * (p - static_cast<float> (k));
    }

    static float wrap (float phase) noexcept { return phase >= 1.0f ? phase - 1.0f : phase; }

    DelayLine buffer;
    float phaseA = 0.0f, phaseB = 0.5f;
    float windowSize = 2048.0f;
    float phaseStep = 1.0f / 2048.0f;
    float smoothed = 0.0f;
    std::array<float, windowLength> window {};
};

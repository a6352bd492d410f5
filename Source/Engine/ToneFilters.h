#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

// The last stage of the wet path: a Butterworth high-pass ("Low Cut") and low-pass ("High Cut")
// per channel, then mid/side width. Holds the wet path's guard against non-finite values.
class ToneFilters
{
public:
    struct Coefficients
    {
        float b0, b1, b2, a1, a2;
    };

    ToneFilters();

    // Corners are kept just below half the sample rate: at or above it the prewarped tangent
    // passes its pole and the low-pass turns unstable.
    static constexpr float maximumCornerRatio = 0.49f;

    static Coefficients highPass (float cornerHz, float sampleRate) noexcept;
    static Coefficients lowPass (float cornerHz, float sampleRate) noexcept;

    // Room lifts the low cut by a fifth, to at most 800 Hz.
    static float highPassCorner (int mode, float lowCutHz) noexcept;
    static float sideGain (int mode, float stereoWidthPercent) noexcept;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    // Per block: new coefficients, filter state kept.
    void update (int mode, float lowCutHz, float highCutHz, float stereoWidthPercent) noexcept;

    // Returns true when a non-finite value was met (and replaced by 0).
    bool process (float tL, float tR, float& wetL, float& wetR) noexcept
    {
        bool nonFinite = false;
        tL = guardInput (tL, nonFinite);
        tR = guardInput (tR, nonFinite);

        const auto hL = guarded (highPassLeft, tL, nonFinite);
        const auto hR = guarded (highPassRight, tR, nonFinite);
        const auto lL = guarded (lowPassLeft, hL, nonFinite);
        const auto lR = guarded (lowPassRight, hR, nonFinite);

        const auto mid = (lL + lR) * 0.5f;
        const auto side = (lL - lR) * 0.5f * width;
        wetL = mid + side;
        wetR = mid - side;
        return nonFinite;
    }

    float getHighPassCorner() const noexcept { return highPassHz; }
    float getLowPassCorner() const noexcept { return lowPassHz; }
    float getSideGain() const noexcept { return width; }

private:
    using Filter = juce::dsp::IIR::Filter<float>;

    static float guardInput (float x, bool& nonFinite) noexcept
    {
        if (std::isfinite (x))
            return x;
        nonFinite = true;
        return 0.0f;
    }

    static float guarded (Filter& filter, float x, bool& nonFinite) noexcept
    {
        const auto y = filter.processSample (x);
        if (std::isfinite (y))
            return y;
        filter.reset();
        nonFinite = true;
        return 0.0f;
    }

    static void assign (Filter& filter, const Coefficients& c) noexcept;

    Filter highPassLeft, highPassRight, lowPassLeft, lowPassRight;
    float sampleRateF = 44100.0f;
    float highPassHz = 100.0f, lowPassHz = 14000.0f, width = 1.0f;
};

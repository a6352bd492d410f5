#pragma once

#include <cmath>

// The last stage of the wet path: a Butterworth high-pass ("Low Cut") and low-pass ("High Cut")
// per channel, then mid/side width. Holds the wet path's guard against non-finite values.
class ToneFilters
{
public:
    // Normalised so that a0 = 1: y = b0·x + b1·x[−1] + b2·x[−2] − a1·y[−1] − a2·y[−2].
    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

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

        const auto hL = highPassLeft.guarded (tL, nonFinite);
        const auto hR = highPassRight.guarded (tR, nonFinite);
        const auto lL = lowPassLeft.guarded (hL, nonFinite);
        const auto lR = lowPassRight.guarded (hR, nonFinite);

        const auto mid = (lL + lR) * 0.5f;
        const auto side = (lL - lR) * 0.5f * width;
        wetL = mid + side;
        wetR = mid - side;
        return nonFinite;
    }

    // A run of samples in place, the same as sample by sample.
    bool process (float* left, float* right, int numSamples) noexcept
    {
        bool nonFinite = false;
        for (int n = 0; n < numSamples; ++n)
            nonFinite |= process (left[n], right[n], left[n], right[n]);
        return nonFinite;
    }

    float getHighPassCorner() const noexcept { return highPassHz; }
    float getLowPassCorner() const noexcept { return lowPassHz; }
    float getSideGain() const noexcept { return width; }

private:
    // Second-order section in transposed direct form II, as the framework's IIR filter computes it.
    struct Biquad
    {
        Coefficients c;
        float s1 = 0.0f, s2 = 0.0f;

        // A non-finite output resets this filter only and reads as 0.
        float guarded (float x, bool& nonFinite) noexcept
        {
            const auto y = c.b0 * x + s1;
            s1 = c.b1 * x - c.a1 * y + s2;
            s2 = c.b2 * x - c.a2 * y;
            if (std::isfinite (y))
                return y;
            reset();
            nonFinite = true;
            return 0.0f;
        }

        void reset() noexcept { s1 = s2 = 0.0f; }
    };

    static float guardInput (float x, bool& nonFinite) noexcept
    {
        if (std::isfinite (x))
            return x;
        nonFinite = true;
        return 0.0f;
    }

    Biquad highPassLeft, highPassRight, lowPassLeft, lowPassRight;
    float sampleRateF = 44100.0f;
    float highPassHz = 100.0f, lowPassHz = 14000.0f, width = 1.0f;
};

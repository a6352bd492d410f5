#pragma once

#include "Engine/Float4.h"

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

    // The tank's output never exceeds 7.1 and no stable section of these filters gains more than
    // 2.5 (sum of the impulse response's magnitudes), so no filter output reaches 64. Coefficients
    // that jump every sample (automation in tiny host blocks) can still drive a section unstable;
    // an output past this limit is treated like a non-finite one before it reaches the speakers.
    static constexpr float runawayLimit = 64.0f;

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

    // A run of samples in place, the same as sample by sample: left and right share one vector
    // (lanes 0 and 1), and a sample in which anything is not finite takes the step-by-step path.
    bool process (float* left, float* right, int numSamples) noexcept
    {
        const auto hp = Section::from (highPassLeft, highPassRight);
        const auto lp = Section::from (lowPassLeft, lowPassRight);
        auto hs1 = Float4::set (highPassLeft.s1, highPassRight.s1, 0.0f, 0.0f);
        auto hs2 = Float4::set (highPassLeft.s2, highPassRight.s2, 0.0f, 0.0f);
        auto ls1 = Float4::set (lowPassLeft.s1, lowPassRight.s1, 0.0f, 0.0f);
        auto ls2 = Float4::set (lowPassLeft.s2, lowPassRight.s2, 0.0f, 0.0f);
        bool nonFinite = false;

        for (int n = 0; n < numSamples; ++n)
        {
            const auto x = Float4::set (left[n], right[n], 0.0f, 0.0f);
            const auto h = hp.b0 * x + hs1;
            const auto l = lp.b0 * h + ls1;

            // x − x is 0 exactly when x is finite; the limit test also fails for NaN.
            if (! Float4::all (Float4::isNumber (x - x)) || ! withinLimit (h) || ! withinLimit (l))
            {
                store (hs1, hs2, ls1, ls2);
                nonFinite |= process (left[n], right[n], left[n], right[n]);
                hs1 = Float4::set (highPassLeft.s1, highPassRight.s1, 0.0f, 0.0f);
                hs2 = Float4::set (highPassLeft.s2, highPassRight.s2, 0.0f, 0.0f);
                ls1 = Float4::set (lowPassLeft.s1, lowPassRight.s1, 0.0f, 0.0f);
                ls2 = Float4::set (lowPassLeft.s2, lowPassRight.s2, 0.0f, 0.0f);
                continue;
            }

            hs1 = hp.b1 * x - hp.a1 * h + hs2;
            hs2 = hp.b2 * x - hp.a2 * h;
            ls1 = lp.b1 * h - lp.a1 * l + ls2;
            ls2 = lp.b2 * h - lp.a2 * l;

            alignas (16) float lanes[4];
            l.store (lanes);
            const auto mid = (lanes[0] + lanes[1]) * 0.5f;
            const auto side = (lanes[0] - lanes[1]) * 0.5f * width;
            left[n] = mid + side;
            right[n] = mid - side;
        }

        store (hs1, hs2, ls1, ls2);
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

        // A non-finite or runaway output resets this filter only and reads as 0.
        float guarded (float x, bool& nonFinite) noexcept
        {
            const auto y = c.b0 * x + s1;
            s1 = c.b1 * x - c.a1 * y + s2;
            s2 = c.b2 * x - c.a2 * y;
            if (std::abs (y) < runawayLimit)
                return y;
            reset();
            nonFinite = true;
            return 0.0f;
        }

        void reset() noexcept { s1 = s2 = 0.0f; }
    };

    static bool withinLimit (Float4 y) noexcept
    {
        const auto limit = Float4::broadcast (runawayLimit);
        return Float4::all (Float4::lessThan (y, limit))
               && Float4::all (Float4::lessThan (Float4::broadcast (0.0f) - limit, y));
    }

    // One coefficient set on the left and right lanes.
    struct Section
    {
        Float4 b0, b1, b2, a1, a2;

        static Section from (const Biquad& l, const Biquad& r) noexcept
        {
            return { Float4::set (l.c.b0, r.c.b0, 0.0f, 0.0f), Float4::set (l.c.b1, r.c.b1, 0.0f, 0.0f),
                     Float4::set (l.c.b2, r.c.b2, 0.0f, 0.0f), Float4::set (l.c.a1, r.c.a1, 0.0f, 0.0f),
                     Float4::set (l.c.a2, r.c.a2, 0.0f, 0.0f) };
        }
    };

    void store (Float4 hs1, Float4 hs2, Float4 ls1, Float4 ls2) noexcept
    {
        alignas (16) float a[4], b[4], c[4], d[4];
        hs1.store (a);
        hs2.store (b);
        ls1.store (c);
        ls2.store (d);
        highPassLeft.s1 = a[0];
        highPassRight.s1 = a[1];
        highPassLeft.s2 = b[0];
        highPassRight.s2 = b[1];
        lowPassLeft.s1 = c[0];
        lowPassRight.s1 = c[1];
        lowPassLeft.s2 = d[0];
        lowPassRight.s2 = d[1];
    }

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

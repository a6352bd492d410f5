#pragma once

#include "Engine/Float4.h"

// Hyperbolic tangent as an odd rational function, clamped where tanh is 1 in single precision.
// Within 4e-7 of the library's tanhf over the whole float range; branch-free, so a loop of
// it vectorises. A NaN argument gives NaN. The result stays strictly inside (−1, 1): the largest
// magnitude is the float just below 1, where tanhf itself rounds to 1 beyond about 9.
inline float fastTanh (float a) noexcept
{
    constexpr float clamp = 7.90531110763549805f;
    auto x = a > clamp ? clamp : a;
    x = x < -clamp ? -clamp : x;
    const auto x2 = x * x;

    // Numerator x·P(x²) and denominator Q(x²), evaluated in pairs (Estrin's scheme): shorter
    // chains of dependent operations than one long Horner chain.
    const auto x4 = x2 * x2;
    const auto x8 = x4 * x4;
    const auto p01 = 4.89352455891786e-03f + 6.37261928875436e-04f * x2;
    const auto p23 = 1.48572235717979e-05f + 5.12229709037114e-08f * x2;
    const auto p45 = -8.60467152213735e-11f + 2.00018790482477e-13f * x2;
    const auto p = ((p01 + p23 * x4) + (p45 + -2.76076847742355e-16f * x4) * x8) * x;
    const auto q =
        (4.89352518554385e-03f + 2.26843463243900e-03f * x2) + (1.18534705686654e-04f + 1.19825839466702e-06f * x2) * x4;

    constexpr float belowOne = 0.99999994f;
    auto r = p / q;
    r = r > belowOne ? belowOne : r;
    r = r < -belowOne ? -belowOne : r;
    const auto absA = a < 0.0f ? -a : a;
    return absA < 0.0004f ? a : r;
}

// Four lanes at once, for lanes that hold numbers (a NaN lane gives an unspecified number; the
// caller tests for NaN). Without the scalar version's special case for |a| < 0.0004: there the
// rational function is within 2 ulp of a, so its result is as good.
inline Float4 fastTanh (Float4 a) noexcept
{
    const auto clamp = Float4::broadcast (7.90531110763549805f);
    const auto x = Float4::maxOf (Float4::minOf (a, clamp), Float4::broadcast (-7.90531110763549805f));
    const auto x2 = x * x;

    const auto c = [] (float value) { return Float4::broadcast (value); };
    const auto x4 = x2 * x2;
    const auto x8 = x4 * x4;
    const auto p01 = c (4.89352455891786e-03f) + c (6.37261928875436e-04f) * x2;
    const auto p23 = c (1.48572235717979e-05f) + c (5.12229709037114e-08f) * x2;
    const auto p45 = c (-8.60467152213735e-11f) + c (2.00018790482477e-13f) * x2;
    const auto p = ((p01 + p23 * x4) + (p45 + c (-2.76076847742355e-16f) * x4) * x8) * x;
    const auto q = (c (4.89352518554385e-03f) + c (2.26843463243900e-03f) * x2)
                   + (c (1.18534705686654e-04f) + c (1.19825839466702e-06f) * x2) * x4;

    const auto r = Float4::minOf (p / q, Float4::broadcast (0.99999994f));
    return Float4::maxOf (r, Float4::broadcast (-0.99999994f));
}

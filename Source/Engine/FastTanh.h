#pragma once

#include "Engine/Float4.h"

// Hyperbolic tangent as an odd rational function, clamped where tanh is 1 in single precision.
// At most 3.6e-7 from the library's tanhf over the whole float range; branch-free, so a loop of
// it vectorises. A NaN argument gives NaN. The result stays strictly inside (−1, 1): the largest
// magnitude is the float just below 1, where tanhf itself rounds to 1 beyond about 9.
inline float fastTanh (float a) noexcept
{
    constexpr float clamp = 7.90531110763549805f;
    auto x = a > clamp ? clamp : a;
    x = x < -clamp ? -clamp : x;
    const auto x2 = x * x;

    auto p = -2.76076847742355e-16f;
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 + -8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    p = p * x;

    auto q = 1.19825839466702e-06f;
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;

    // Below 0.0004, tanh(x) is x to single precision.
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

    auto p = Float4::broadcast (-2.76076847742355e-16f);
    p = p * x2 + Float4::broadcast (2.00018790482477e-13f);
    p = p * x2 + Float4::broadcast (-8.60467152213735e-11f);
    p = p * x2 + Float4::broadcast (5.12229709037114e-08f);
    p = p * x2 + Float4::broadcast (1.48572235717979e-05f);
    p = p * x2 + Float4::broadcast (6.37261928875436e-04f);
    p = p * x2 + Float4::broadcast (4.89352455891786e-03f);
    p = p * x;

    auto q = Float4::broadcast (1.19825839466702e-06f);
    q = q * x2 + Float4::broadcast (1.18534705686654e-04f);
    q = q * x2 + Float4::broadcast (2.26843463243900e-03f);
    q = q * x2 + Float4::broadcast (4.89352518554385e-03f);

    const auto r = Float4::minOf (p / q, Float4::broadcast (0.99999994f));
    return Float4::maxOf (r, Float4::broadcast (-0.99999994f));
}

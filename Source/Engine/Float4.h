/*
 * Gives the engine one four-lane value type with two interchangeable bodies, chosen at compile
 * time, so lane arithmetic is written once. Values enter through load, broadcast or set and leave
 * through store. Comparisons return masks that travel as floats, and keep, select and all consume
 * them in place of per-lane branches. A function added to one body has to be added to the other,
 * or callers stop compiling on one kind of target.
 */
#pragma once

// Four floats processed together: SSE2 on x86-64 (every x86-64 processor has it), plain arrays
// elsewhere. Each operation is the IEEE single-precision operation lane by lane, so results are
// the same as the scalar code's.

#include <cstdint>
#include <cstring>

#if (defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)) && ! defined(NIMBARA_NO_SIMD)
    #include <emmintrin.h>
    // Defined in both branches, as 1 or 0, so that #if can test it; the tank does so before using
    // integer intrinsics of its own.
    #define NIMBARA_SSE2 1
#else
    #define NIMBARA_SSE2 0
#endif

struct Float4
{
#if NIMBARA_SSE2
    __m128 v;

    // The unaligned form: p needs four readable floats but no 16-byte alignment, which the tank's
    // std::array members do not promise.
    static Float4 load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
    static Float4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
    // The "setr" form takes lanes in memory order, so a becomes lane 0, just as p[0] does in load.
    static Float4 set (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
    void store (float* p) const noexcept { _mm_storeu_ps (p, v); }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
    friend Float4 operator- (Float4 a, Float4 b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
    friend Float4 operator* (Float4 a, Float4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept { return { _mm_div_ps (a.v, b.v) }; }

    // a > b ? a : b, lane by lane: when either is NaN the result is b.
    static Float4 maxOf (Float4 a, Float4 b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
    // a < b ? a : b, lane by lane: when either is NaN the result is b.
    static Float4 minOf (Float4 a, Float4 b) noexcept { return { _mm_min_ps (a.v, b.v) }; }

    // Masks: all bits set where the comparison holds.
    static Float4 lessThan (Float4 a, Float4 b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
    static Float4 atLeast (Float4 a, Float4 b) noexcept { return { _mm_cmpge_ps (a.v, b.v) }; }
    // NaN is the one value that differs from itself, so its lane comes out clear; infinities count
    // as numbers.
    static Float4 isNumber (Float4 a) noexcept { return { _mm_cmpeq_ps (a.v, a.v) }; }
    // mask ? a : 0
    static Float4 keep (Float4 mask, Float4 a) noexcept { return { _mm_and_ps (mask.v, a.v) }; }
    // mask ? a : b
    static Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
    {
        // _mm_andnot_ps inverts its first operand, so b survives where the mask is clear. A lane
        // that is neither all ones nor all zeros would mix the bits of a and b.
        return { _mm_or_ps (_mm_and_ps (mask.v, a.v), _mm_andnot_ps (mask.v, b.v)) };
    }

    // True when every lane of the mask is set.
    static bool all (Float4 mask) noexcept { return _mm_movemask_ps (mask.v) == 0xf; }

    // Lane I copied to all four lanes.
    template <int I>
    static Float4 spread (Float4 a) noexcept
    {
        return { _mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (I, I, I, I)) };
    }

    // Truncation toward zero to integers, and the integers back to floats.
    void truncate (std::int32_t* out) const noexcept
    {
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (out), _mm_cvttps_epi32 (v));
    }
    // Whole numbers up to 2^24 convert exactly, so a value minus its truncation is its fraction:
    // 5.75 truncates to 5 and leaves 0.75.
    static Float4 fromInts (const std::int32_t* in) noexcept
    {
        return { _mm_cvtepi32_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (in))) };
    }
#else
    float v[4];

    static Float4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
    static Float4 broadcast (float x) noexcept { return { { x, x, x, x } }; }
    static Float4 set (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
    void store (float* p) const noexcept { std::memcpy (p, v, sizeof (v)); }

    // Runs f on each pair of lanes; the arithmetic, the comparisons and keep are built on it.
    template <typename F>
    static Float4 map (Float4 a, Float4 b, F f) noexcept
    {
        return { { f (a.v[0], b.v[0]), f (a.v[1], b.v[1]), f (a.v[2], b.v[2]), f (a.v[3], b.v[3]) } };
    }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x + y; });
    }
    friend Float4 operator- (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x - y; });
    }
    friend Float4 operator* (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x * y; });
    }
    friend Float4 operator/ (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x / y; });
    }
    static Float4 maxOf (Float4 a, Float4 b) noexcept
    {
        // The order matters: a comparison with NaN is false and picks y, as _mm_max_ps does,
        // whereas std::max (x, y) would return x. The tank's maxOf (pos, zero) relies on this to
        // turn a NaN position into 0.
        return map (a, b, [] (float x, float y) { return x > y ? x : y; });
    }
    static Float4 minOf (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return x < y ? x : y; });
    }

    // A set mask read as a float is a NaN, so it is built and tested through memcpy as an integer,
    // not by float comparison.
    static float bits (bool b) noexcept
    {
        const std::uint32_t all = b ? 0xffffffffu : 0u;
        float f;
        std::memcpy (&f, &all, sizeof (f));
        return f;
    }
    // Any nonzero pattern counts as set, even −0.0f, so this matches the bitwise SSE2 functions
    // only for full or empty masks.
    static bool isSet (float mask) noexcept
    {
        std::uint32_t u;
        std::memcpy (&u, &mask, sizeof (u));
        return u != 0;
    }

    static Float4 lessThan (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return bits (x < y); });
    }
    static Float4 atLeast (Float4 a, Float4 b) noexcept
    {
        return map (a, b, [] (float x, float y) { return bits (x >= y); });
    }
    static Float4 isNumber (Float4 a) noexcept
    {
        // map passes two operands, so a goes in twice and the second is ignored.
        return map (a, a, [] (float x, float) { return bits (x == x); });
    }
    static Float4 keep (Float4 mask, Float4 a) noexcept
    {
        return map (mask, a, [] (float m, float x) { return isSet (m) ? x : 0.0f; });
    }
    static Float4 select (Float4 mask, Float4 a, Float4 b) noexcept
    {
        // Three operands are needed here and map takes two, hence the loop.
        Float4 r;
        for (int i = 0; i < 4; ++i)
            r.v[i] = isSet (mask.v[i]) ? a.v[i] : b.v[i];
        return r;
    }

    template <int I>
    static Float4 spread (Float4 a) noexcept
    {
        return broadcast (a.v[I]);
    }

    static bool all (Float4 mask) noexcept
    {
        return isSet (mask.v[0]) && isSet (mask.v[1]) && isSet (mask.v[2]) && isSet (mask.v[3]);
    }

    void truncate (std::int32_t* out) const noexcept
    {
        // The cast is defined only when the truncated value fits in 32 bits, so positions have to
        // be wrapped into range before this call.
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<std::int32_t> (v[i]);
    }
    static Float4 fromInts (const std::int32_t* in) noexcept
    {
        return { { static_cast<float> (in[0]), static_cast<float> (in[1]), static_cast<float> (in[2]),
                   static_cast<float> (in[3]) } };
    }
#endif
};

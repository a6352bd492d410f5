#pragma once

#include <cstddef>
#include <cstdint>

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    #include <immintrin.h>
    #define NIMBARA_WIDE_PIXELS 1
    // A function that may use AVX2: only call it where WidePixels::available() said so.
    #define NIMBARA_AVX2 __attribute__ ((target ("avx2")))
#else
    #define NIMBARA_WIDE_PIXELS 0
#endif

// Pixel work eight pixels at a time on processors with AVX2 (nearly every x86-64 processor since
// 2013), chosen at run time: the modules are built for the x86-64 baseline, whose SSE2 takes four.
// The arithmetic is the four-pixel code's, so the pixels are the same.
//
// Only functions marked NIMBARA_AVX2 use it, and they call only each other, the processor's
// intrinsics and inline code that stays baseline code wherever it is compiled on its own.
class WidePixels
{
public:
    // Whether this processor (and its system) runs AVX2, and tests have not turned it off.
    static bool available() noexcept;
    // Tests compare the two ways on one machine: false makes available() false.
    static void allow (bool) noexcept;

    // A coverage mask's rows over a frame, as VisualizerCanvas holds them.
    struct MaskRows
    {
        std::uint8_t* pixels;        // the frame's first row
        std::ptrdiff_t lineStride;   // bytes from one row of the frame to the next
        int width;                   // the frame's width in pixels
        const float* values;         // the mask's coverages, its area's top left first
        std::ptrdiff_t valueStride;  // floats from one row of the mask to the next
        const std::uint64_t* groups; // the mask's touched groups, row after row
        int wordsPerRow;             // words of groups a row
        int left, top, bottom;       // the mask's area (device pixels), left a multiple of four
        std::uint32_t colour;        // native ARGB, at full opacity
        std::uint32_t secondColour;  // the same, blended over the first with the same shares
        bool twice;                  // whether the second colour is blended too
    };

    // Blends every touched group of the mask's rows into the frame, as the colour's share (and
    // then the second colour's, where twice). Only where available().
    static void blendMask (const MaskRows&) noexcept;

    // `count` four-byte pixels to three-byte ones: each pixel's first three bytes, in order (the
    // colour without its alpha, where both are stored blue first), eight at a time where available().
    static void copyToThreeBytes (const std::uint8_t* source, std::uint8_t* target, int count) noexcept;

#if NIMBARA_WIDE_PIXELS
    // Eight pixels: each colour's channels scaled by its pixel's amount (0 to 256) >> 8, then the
    // target times (256 - that alpha) >> 8 added, as the framework blends with an extra alpha.
    NIMBARA_AVX2 static inline __m256i blendEight (__m256i target, __m256i colours, __m256i amounts) noexcept
    {
        const auto zero = _mm256_setzero_si256();
        __m256i amountLo, amountHi;
        spreadAmounts (amounts, amountLo, amountHi);
        return blendSpread (target, _mm256_unpacklo_epi8 (colours, zero), _mm256_unpackhi_epi8 (colours, zero), amountLo,
                            amountHi);
    }

    // blendEight's steps, for callers that blend one set of amounts more than once or one colour
    // into many pixels: the amounts spread over the channels of pixels 0-1 and 2-3 of each 128-bit
    // half (as the unpacks hold them), and the colours' channels as 16-bit values so unpacked.
    NIMBARA_AVX2 static inline void spreadAmounts (__m256i amounts, __m256i& amountLo, __m256i& amountHi) noexcept
    {
        const auto amounts16 = _mm256_packs_epi32 (amounts, amounts);
        const auto pairs = _mm256_unpacklo_epi16 (amounts16, amounts16);
        amountLo = _mm256_unpacklo_epi32 (pairs, pairs);
        amountHi = _mm256_unpackhi_epi32 (pairs, pairs);
    }
    NIMBARA_AVX2 static inline __m256i blendSpread (__m256i target, __m256i colourLo, __m256i colourHi, __m256i amountLo,
                                                    __m256i amountHi) noexcept
    {
        const auto zero = _mm256_setzero_si256();
        const auto srcLo = _mm256_srli_epi16 (_mm256_mullo_epi16 (colourLo, amountLo), 8);
        const auto srcHi = _mm256_srli_epi16 (_mm256_mullo_epi16 (colourHi, amountHi), 8);
        const auto full = _mm256_set1_epi16 (256);
        const auto keepLo = _mm256_sub_epi16 (full, _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (srcLo, 0xff), 0xff));
        const auto keepHi = _mm256_sub_epi16 (full, _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (srcHi, 0xff), 0xff));
        const auto dstLo = _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpacklo_epi8 (target, zero), keepLo), 8);
        const auto dstHi = _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpackhi_epi8 (target, zero), keepHi), 8);
        return _mm256_packus_epi16 (_mm256_add_epi16 (srcLo, dstLo), _mm256_add_epi16 (srcHi, dstHi));
    }

    // Coverages in [0, 1] as amounts (a level of 255 takes all of the colour), as the four-pixel
    // code works them out; false where every one is 0.
    NIMBARA_AVX2 static inline bool amountsFor (__m256 cover, __m256i& amounts) noexcept
    {
        auto levels =
            _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (cover, _mm256_set1_ps (255.0f)), _mm256_set1_ps (0.01f)));
        levels = _mm256_min_epi32 (_mm256_max_epi32 (levels, _mm256_setzero_si256()), _mm256_set1_epi32 (255));
        if (_mm256_testz_si256 (levels, levels))
            return false;
        amounts = _mm256_sub_epi32 (levels, _mm256_cmpeq_epi32 (levels, _mm256_set1_epi32 (255)));
        return true;
    }
#endif
};

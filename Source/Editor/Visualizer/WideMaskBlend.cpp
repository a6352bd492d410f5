#include "Editor/Visualizer/WideMaskBlend.h"

#include <atomic>

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    #include <immintrin.h>
    #define NIMBARA_WIDE_BLEND 1
    #define NIMBARA_AVX2 __attribute__ ((target ("avx2")))
#else
    #define NIMBARA_WIDE_BLEND 0
#endif

namespace
{
std::atomic<bool> allowed { true };

#if NIMBARA_WIDE_BLEND
// Coverages as amounts of the colour, 0 to 256 (a level of 255 takes all of it), as the canvas's
// four-pixel blend works them out; false where every one is 0.
NIMBARA_AVX2 inline bool amountsFor (__m256 cover, __m256i& amounts) noexcept
{
    auto levels =
        _mm256_cvttps_epi32 (_mm256_add_ps (_mm256_mul_ps (cover, _mm256_set1_ps (255.0f)), _mm256_set1_ps (0.01f)));
    levels = _mm256_min_epi32 (_mm256_max_epi32 (levels, _mm256_setzero_si256()), _mm256_set1_epi32 (255));
    if (_mm256_testz_si256 (levels, levels))
        return false;
    amounts = _mm256_sub_epi32 (levels, _mm256_cmpeq_epi32 (levels, _mm256_set1_epi32 (255)));
    return true;
}

// Eight pixels: the colour's channels (unpacked to 16 bits, `colour16`) scaled by each pixel's
// amount (>> 8), then the target times (256 - that alpha) >> 8 added. In each 128-bit half the
// unpacks hold pixels 0-1 and 2-3 of that half, and the amounts are spread to match.
NIMBARA_AVX2 inline __m256i blendEight (__m256i target, __m256i colour16, __m256i amounts) noexcept
{
    const auto zero = _mm256_setzero_si256();
    const auto amounts16 = _mm256_packs_epi32 (amounts, amounts);
    const auto pairs = _mm256_unpacklo_epi16 (amounts16, amounts16);
    const auto amountLo = _mm256_unpacklo_epi32 (pairs, pairs), amountHi = _mm256_unpackhi_epi32 (pairs, pairs);
    const auto srcLo = _mm256_srli_epi16 (_mm256_mullo_epi16 (colour16, amountLo), 8);
    const auto srcHi = _mm256_srli_epi16 (_mm256_mullo_epi16 (colour16, amountHi), 8);
    const auto full = _mm256_set1_epi16 (256);
    const auto keepLo = _mm256_sub_epi16 (full, _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (srcLo, 0xff), 0xff));
    const auto keepHi = _mm256_sub_epi16 (full, _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (srcHi, 0xff), 0xff));
    const auto dstLo = _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpacklo_epi8 (target, zero), keepLo), 8);
    const auto dstHi = _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpackhi_epi8 (target, zero), keepHi), 8);
    return _mm256_packus_epi16 (_mm256_add_epi16 (srcLo, dstLo), _mm256_add_epi16 (srcHi, dstHi));
}

// `count` (at most 8) pixels from `line`, through a copy in registers.
NIMBARA_AVX2 inline void blendSome (std::uint32_t* line, const float* cover, int count, __m256i colour16) noexcept
{
    // Unaligned: not every system's compiler aligns the stack to 32 bytes.
    std::uint32_t pixels[8] = {};
    float covers[8] = {};
    for (int i = 0; i < count; ++i)
    {
        pixels[i] = line[i];
        covers[i] = cover[i];
    }
    __m256i amounts;
    if (! amountsFor (_mm256_loadu_ps (covers), amounts))
        return;
    _mm256_storeu_si256 ((__m256i*)pixels, blendEight (_mm256_loadu_si256 ((const __m256i*)pixels), colour16, amounts));
    for (int i = 0; i < count; ++i)
        line[i] = pixels[i];
}

NIMBARA_AVX2 void blendRows (const WideMaskBlend::Rows& rows) noexcept
{
    const auto colour16 = _mm256_unpacklo_epi8 (_mm256_set1_epi32 ((int)rows.colour), _mm256_setzero_si256());
    for (int y = rows.top; y < rows.bottom; ++y)
    {
        auto* line = reinterpret_cast<std::uint32_t*> (rows.pixels + (std::ptrdiff_t)y * rows.lineStride);
        const auto* cover = rows.values + (std::ptrdiff_t) (y - rows.top) * rows.valueStride - rows.left;
        const auto* words = rows.groups + (std::ptrdiff_t) (y - rows.top) * rows.wordsPerRow;
        for (int w = 0; w < rows.wordsPerRow; ++w)
            for (auto bits = words[w]; bits != 0;)
            {
                const auto bit = __builtin_ctzll (bits);
                const auto x = rows.left + 4 * (64 * w + bit);
                bits &= bits - 1;
                // Two groups at once where the next one lies in this word: if it was not touched,
                // its coverage is 0 and its pixels stay as they are.
                if (bit < 63 && x + 8 <= rows.width)
                {
                    bits &= ~(std::uint64_t { 1 } << (bit + 1));
                    __m256i amounts;
                    if (amountsFor (_mm256_loadu_ps (cover + x), amounts))
                    {
                        auto* target = reinterpret_cast<__m256i*> (line + x);
                        _mm256_storeu_si256 (target, blendEight (_mm256_loadu_si256 (target), colour16, amounts));
                    }
                    continue;
                }
                const auto count = rows.width - x < 4 ? rows.width - x : 4;
                if (count > 0)
                    blendSome (line + x, cover + x, count, colour16);
            }
    }
    _mm256_zeroupper();
}
#endif
} // namespace

bool WideMaskBlend::available() noexcept
{
#if NIMBARA_WIDE_BLEND
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return supported && allowed.load (std::memory_order_relaxed);
#else
    return false;
#endif
}

void WideMaskBlend::allow (bool shouldAllow) noexcept { allowed.store (shouldAllow, std::memory_order_relaxed); }

void WideMaskBlend::blend (const Rows& rows) noexcept
{
#if NIMBARA_WIDE_BLEND
    blendRows (rows);
#else
    (void)rows;
#endif
}

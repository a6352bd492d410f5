#include "Editor/Visualizer/WidePixels.h"

#include <atomic>

namespace
{
std::atomic<bool> allowed { true };

#if NIMBARA_WIDE_PIXELS
// `count` (at most 8) pixels from `line`, through a copy in registers.
NIMBARA_AVX2 void blendSome (std::uint32_t* line, const float* cover, int count, __m256i colours,
                             const __m256i* secondColours) noexcept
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
    if (! WidePixels::amountsFor (_mm256_loadu_ps (covers), amounts))
        return;
    auto blended = WidePixels::blendEight (_mm256_loadu_si256 ((const __m256i*)pixels), colours, amounts);
    if (secondColours != nullptr)
        blended = WidePixels::blendEight (blended, *secondColours, amounts);
    _mm256_storeu_si256 ((__m256i*)pixels, blended);
    for (int i = 0; i < count; ++i)
        line[i] = pixels[i];
}

// One colour (or two, one after the other, where twice) into every touched group of the mask's
// rows. The colours' channels are unpacked once, and whether there is a second is settled once.
template <bool twice>
NIMBARA_AVX2 void blendRowsOf (const WidePixels::MaskRows& rows) noexcept
{
    const auto colours = _mm256_set1_epi32 ((int)rows.colour);
    const auto secondColours = _mm256_set1_epi32 ((int)rows.secondColour);
    // Every pixel holds the same colour: the low and high unpacks of it are alike.
    const auto colour16 = _mm256_unpacklo_epi8 (colours, _mm256_setzero_si256());
    const auto secondColour16 = _mm256_unpacklo_epi8 (secondColours, _mm256_setzero_si256());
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
                    if (WidePixels::amountsFor (_mm256_loadu_ps (cover + x), amounts))
                    {
                        __m256i amountLo, amountHi;
                        WidePixels::spreadAmounts (amounts, amountLo, amountHi);
                        auto* target = reinterpret_cast<__m256i*> (line + x);
                        auto blended =
                            WidePixels::blendSpread (_mm256_loadu_si256 (target), colour16, colour16, amountLo, amountHi);
                        if constexpr (twice)
                            blended = WidePixels::blendSpread (blended, secondColour16, secondColour16, amountLo, amountHi);
                        _mm256_storeu_si256 (target, blended);
                    }
                    continue;
                }
                const auto count = rows.width - x < 4 ? rows.width - x : 4;
                if (count > 0)
                    blendSome (line + x, cover + x, count, colours, twice ? &secondColours : nullptr);
            }
    }
    _mm256_zeroupper();
}

NIMBARA_AVX2 void blendRows (const WidePixels::MaskRows& rows) noexcept
{
    if (rows.twice)
        blendRowsOf<true> (rows);
    else
        blendRowsOf<false> (rows);
}

// Eight pixels at a time while the store stays within `count`; returns how many it did.
NIMBARA_AVX2 int dropFourthBytes (const std::uint8_t* source, std::uint8_t* target, int count) noexcept
{
    // Each 16-byte half keeps its four pixels' first three bytes in its lowest 12; the halves'
    // 12 bytes are then moved together. The 32-byte store writes 8 bytes past the 24 it means,
    // which the next step overwrites: only while 11 pixels or more remain.
    const auto keep = _mm256_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const auto together = _mm256_setr_epi32 (0, 1, 2, 4, 5, 6, 3, 7);
    int i = 0;
    for (; i + 11 <= count; i += 8)
    {
        const auto pixels = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (source + 4 * i));
        const auto packed = _mm256_permutevar8x32_epi32 (_mm256_shuffle_epi8 (pixels, keep), together);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (target + 3 * i), packed);
    }
    _mm256_zeroupper();
    return i;
}
#endif
} // namespace

bool WidePixels::available() noexcept
{
#if NIMBARA_WIDE_PIXELS
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return supported && allowed.load (std::memory_order_relaxed);
#else
    return false;
#endif
}

void WidePixels::allow (bool shouldAllow) noexcept { allowed.store (shouldAllow, std::memory_order_relaxed); }

void WidePixels::blendMask (const MaskRows& rows) noexcept
{
#if NIMBARA_WIDE_PIXELS
    blendRows (rows);
#else
    (void)rows;
#endif
}

void WidePixels::copyToThreeBytes (const std::uint8_t* source, std::uint8_t* target, int count) noexcept
{
#if NIMBARA_WIDE_PIXELS
    const auto done = available() ? dropFourthBytes (source, target, count) : 0;
#else
    const auto done = 0;
#endif
    for (int i = done; i < count; ++i)
        for (int byte = 0; byte < 3; ++byte)
            target[3 * i + byte] = source[4 * i + byte];
}

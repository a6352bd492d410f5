#pragma once

#include <cstdint>

// Rows of bits held in 64-bit words, bit i of word w standing for index 64 w + i: the groups of
// four pixels a coverage mask touched, and the tiles a frame drew into.
namespace BitWords
{
// The index of the lowest set bit of bits (not 0).
inline int lowestSetBit (std::uint64_t bits) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctzll (bits);
#else
    int n = 0;
    for (; (bits & 1) == 0; bits >>= 1)
        ++n;
    return n;
#endif
}

// Sets indices first to last (inclusive).
inline void setRange (std::uint64_t* words, int first, int last) noexcept
{
    if ((first >> 6) == (last >> 6)) // nearly always: a row of a line, a dot or a span is short
    {
        words[first >> 6] |= ((std::uint64_t { 2 } << (last - first)) - 1) << (first & 63);
        return;
    }
    while (first <= last)
    {
        const auto bit = first & 63;
        const auto count = 64 - bit < last - first + 1 ? 64 - bit : last - first + 1;
        words[first >> 6] |= (count == 64 ? ~std::uint64_t { 0 } : ((std::uint64_t { 1 } << count) - 1)) << bit;
        first += count;
    }
}

// Sets index first and the `more` indices after it: setRange, for a caller that knows the count
// (the test for one word is then one addition).
inline void setRun (std::uint64_t* words, int first, int more) noexcept
{
    if ((first & 63) + more < 64) // nearly always: a row of a line is short
    {
        words[first >> 6] |= ((std::uint64_t { 2 } << more) - 1) << (first & 63);
        return;
    }
    setRange (words, first, first + more);
}

// Calls f (first, end) for each run of set bits in `count` words, from the lowest.
template <typename Function>
void forEachRun (const std::uint64_t* words, int count, Function&& f)
{
    int first = -1; // of the run being gathered
    for (int w = 0; w < count; ++w)
    {
        auto bits = words[w];
        auto at = 64 * w; // the index bits' bit 0 stands for
        while (bits != 0 || first >= 0)
        {
            if (first < 0)
            {
                const auto skip = lowestSetBit (bits);
                first = at + skip;
                bits >>= skip;
                at += skip;
            }
            // The run goes on over bits' lowest ones (none where it ended at this word's start).
            const auto ones = bits == ~std::uint64_t { 0 } ? 64 : lowestSetBit (~bits);
            at += ones;
            if (at >= 64 * (w + 1)) // and maybe into the next word
                break;
            bits >>= ones;
            f (first, at);
            first = -1;
        }
    }
    if (first >= 0)
        f (first, 64 * count);
}
} // namespace BitWords

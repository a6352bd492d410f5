#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

// Which tiles of a picture (16 × 16 device pixels; the last row and column may be smaller) hold
// something drawn: one bit a tile. A frame draws over a small part of its picture, so restoring
// and comparing only the marked tiles costs a fraction of doing so for every pixel.
class TileMap
{
public:
    static constexpr int tileShift = 4, tileSize = 1 << tileShift;

    // Sets the picture's size in pixels and empties the map. Storage is kept while it suffices.
    void reset (int width, int height);
    void clear() noexcept;
    void fill() noexcept; // every tile

    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    int getColumns() const noexcept { return columns; }
    int getRows() const noexcept { return rows; }

    // Marks the tiles `area` (pixels) touches, within the picture.
    void add (juce::Rectangle<int> area) noexcept;
    // Marks the tiles pixels x to x + count - 1 of row y touch; they lie within the picture.
    void addSpan (int y, int x, int count) noexcept
    {
        jassert (count > 0 && x >= 0 && x + count <= width && y >= 0 && y < height);
        markColumns (y >> tileShift, x >> tileShift, (x + count - 1) >> tileShift);
    }
    void addPixel (int x, int y) noexcept
    {
        jassert (x >= 0 && x < width && y >= 0 && y < height);
        const auto column = x >> tileShift;
        words[(size_t)((y >> tileShift) * wordsPerRow + (column >> 6))] |= std::uint64_t { 1 } << (column & 63);
    }
    // Marks, on tile row `row`, the tiles holding groups of four pixels given as bits: bit b of
    // words[w] is the group from pixel x = 4 (firstGroup + 64 w + b), within the picture.
    void addGroups (int row, int firstGroup, const std::uint64_t* groups, int count) noexcept;
    void unite (const TileMap&) noexcept;

    bool contains (int column, int row) const noexcept
    {
        return ((words[(size_t)(row * wordsPerRow + (column >> 6))] >> (column & 63)) & 1) != 0;
    }
    bool isEmpty() const noexcept;

    // Calls f (juce::Rectangle<int>) with the pixels of each run of marked tiles along each tile
    // row, top to bottom and left to right.
    template <typename Function>
    void forEachRun (Function&& f) const
    {
        for (int row = 0; row < rows; ++row)
        {
            const auto top = row << tileShift, bottom = juce::jmin (top + tileSize, height);
            forEachRunOfBits (rowWords (row), wordsPerRow, [&] (int first, int end) {
                f (juce::Rectangle<int>::leftTopRightBottom (first << tileShift, top, juce::jmin (end << tileShift, width),
                                                             bottom));
            });
        }
    }

    // A tile row's bits: column c is bit c % 64 of word c / 64.
    const std::uint64_t* rowWords (int row) const noexcept { return words.data() + (size_t)(row * wordsPerRow); }
    int getWordsPerRow() const noexcept { return wordsPerRow; }

    // Calls f (first, end) for each run of set bits in `count` words (bit i of word w is index
    // 64 w + i), from the lowest.
    template <typename Function>
    static void forEachRunOfBits (const std::uint64_t* bitWords, int count, Function&& f)
    {
        int first = -1; // of the run being gathered
        for (int w = 0; w < count; ++w)
        {
            auto bits = bitWords[w];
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

    // The index of the lowest set bit of bits (not 0).
    static int lowestSetBit (std::uint64_t bits) noexcept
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

private:
    // Marks columns first to last of a tile row.
    void markColumns (int row, int first, int last) noexcept
    {
        auto* rowWords = words.data() + (size_t)(row * wordsPerRow);
        if ((first >> 6) == (last >> 6)) // nearly always: a span or a shape is narrower than 64 tiles
        {
            rowWords[first >> 6] |= ((std::uint64_t { 2 } << (last - first)) - 1) << (first & 63);
            return;
        }
        markWideColumns (rowWords, first, last);
    }
    static void markWideColumns (std::uint64_t* rowWords, int first, int last) noexcept;

    int width = 0, height = 0, columns = 0, rows = 0, wordsPerRow = 0;
    std::vector<std::uint64_t> words;
};

#pragma once

#include "Editor/Visualizer/BitWords.h"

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

    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }

    // Marks the tiles `area` (pixels) touches, within the picture.
    void add (juce::Rectangle<int> area) noexcept;
    // Marks the tiles pixels x to x + count - 1 of row y touch; they lie within the picture.
    void addSpan (int y, int x, int count) noexcept
    {
        jassert (count > 0 && x >= 0 && x + count <= width && y >= 0 && y < height);
        markColumns (y >> tileShift, x >> tileShift, (x + count - 1) >> tileShift);
    }
    // Marks, on tile row `row`, the tiles holding groups of four pixels given as bits: bit b of
    // words[w] is the group from pixel x = 4 (firstGroup + 64 w + b), within the picture.
    void addGroups (int row, int firstGroup, const std::uint64_t* groups, int count) noexcept;
    void unite (const TileMap&) noexcept;

    bool contains (int column, int row) const noexcept
    {
        return ((words[(size_t)(row * wordsPerRow + (column >> 6))] >> (column & 63)) & 1) != 0;
    }

    // Calls f (juce::Rectangle<int>) with the pixels of each run of marked tiles along each tile
    // row, top to bottom and left to right.
    template <typename Function>
    void forEachRun (Function&& f) const
    {
        for (int row = 0; row < rows; ++row)
        {
            const auto top = row << tileShift, bottom = juce::jmin (top + tileSize, height);
            BitWords::forEachRun (rowWords (row), wordsPerRow, [&] (int first, int end) {
                f (juce::Rectangle<int>::leftTopRightBottom (first << tileShift, top, juce::jmin (end << tileShift, width),
                                                             bottom));
            });
        }
    }

    // A tile row's bits: column c is bit c % 64 of word c / 64.
    const std::uint64_t* rowWords (int row) const noexcept { return words.data() + (size_t)(row * wordsPerRow); }

private:
    // Marks columns first to last of a tile row.
    void markColumns (int row, int first, int last) noexcept
    {
        BitWords::setRange (words.data() + (size_t)(row * wordsPerRow), first, last);
    }

    int width = 0, height = 0, columns = 0, rows = 0, wordsPerRow = 0;
    std::vector<std::uint64_t> words;
};

/*
 * Keeps one bit per tile in a flat array of 64-bit words, each tile row starting on a fresh word.
 * reset fixes the layout by which the other methods index; add, addGroups and unite then only set
 * bits, so marks pile up until clear or reset.
 */
#include "Editor/Visualizer/TileMap.h"

#include <algorithm>

void TileMap::reset (int newWidth, int newHeight)
{
    jassert (newWidth >= 0 && newHeight >= 0);
    width = newWidth;
    height = newHeight;
    // Rounds up so that a partial tile counts: width 17 gives 32 >> 4 = 2 columns.
    columns = (width + tileSize - 1) >> tileShift;
    rows = (height + tileSize - 1) >> tileShift;
    wordsPerRow = (columns + 63) / 64;
    words.assign ((size_t)(wordsPerRow * rows), 0);
}

void TileMap::clear() noexcept { std::fill (words.begin(), words.end(), 0); }

void TileMap::add (juce::Rectangle<int> area) noexcept
{
    area = area.getIntersection ({ width, height });
    if (area.isEmpty())
        return;
    // The right edge is exclusive: x from 16 to 32 ends in column 31 >> 4 = 1.
    const auto first = area.getX() >> tileShift, last = (area.getRight() - 1) >> tileShift;
    for (auto row = area.getY() >> tileShift; row <= (area.getBottom() - 1) >> tileShift; ++row)
        markColumns (row, first, last);
}

void TileMap::addGroups (int row, int firstGroup, const std::uint64_t* groups, int count) noexcept
{
    jassert (row >= 0 && row < rows && firstGroup >= 0);
    // Four groups make a tile: once a group marks its tile, the rest of that tile's groups are
    // skipped.
    for (int w = 0; w < count; ++w)
        for (auto bits = groups[w]; bits != 0;)
        {
            const auto group = firstGroup + 64 * w + BitWords::lowestSetBit (bits);
            const auto column = group >> 2;
            jassert (column < columns);
            words[(size_t)(row * wordsPerRow + (column >> 6))] |= std::uint64_t { 1 } << (column & 63);
            const auto next = 4 * (column + 1) - firstGroup - 64 * w; // the next tile's first bit
            // Shifting by 64 or more is undefined, hence the test. With firstGroup 2, bit 0 is
            // group 2 in column 0, so next is 2 and bits 0 and 1 are dropped.
            bits = next >= 64 ? 0 : bits & (~std::uint64_t { 0 } << next);
        }
}

void TileMap::unite (const TileMap& other) noexcept
{
    // Equal sizes give equal word layouts, so the words can be merged by index.
    jassert (other.width == width && other.height == height);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] |= other.words[i];
}

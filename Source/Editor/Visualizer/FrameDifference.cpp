#include "Editor/Visualizer/FrameDifference.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
#endif

namespace
{
// Whether two stretches of bytes are equal: a tile's stretch of a row (64 bytes of ARGB) is compared
// inline four 16-byte lanes at a time, where a call to memcmp would cost more than the comparison.
bool sameBytes (const juce::uint8* a, const juce::uint8* b, size_t bytes) noexcept
{
#if defined(__SSE2__) || defined(_M_X64)
    if (bytes == 64)
    {
        auto equal = _mm_set1_epi8 (-1);
        for (size_t i = 0; i < 64; i += 16)
            equal = _mm_and_si128 (equal, _mm_cmpeq_epi8 (_mm_loadu_si128 ((const __m128i*)(a + i)),
                                                          _mm_loadu_si128 ((const __m128i*)(b + i))));
        return _mm_movemask_epi8 (equal) == 0xffff;
    }
#endif
    return std::memcmp (a, b, bytes) == 0;
}
} // namespace

juce::RectangleList<int> FrameDifference::changedTiles (const juce::Image& before, const juce::Image& after, int tileSize,
                                                        const TileMap* within)
{
    jassert (tileSize > 0);
    jassert (before.getBounds() == after.getBounds() && before.getFormat() == after.getFormat());
    jassert (within == nullptr
             || (tileSize == TileMap::tileSize && within->getWidth() == before.getWidth()
                 && within->getHeight() == before.getHeight()));

    const juce::Image::BitmapData a (before, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (after, juce::Image::BitmapData::readOnly);
    const auto width = a.width, height = a.height;
    const auto columns = (width + tileSize - 1) / tileSize;
    const auto words = (columns + 63) / 64;

    juce::RectangleList<int> changed;
    // Per row of tiles, one bit a tile: those still to compare, and those found to differ.
    std::vector<std::uint64_t> pending ((size_t)words), differing ((size_t)words);
    juce::Rectangle<int> run; // a run of tiles repeated on the rows of tiles above

    const auto tileBytes = (size_t)(tileSize * a.pixelStride);
    const auto rowBytes = (size_t)(width * a.pixelStride);
    for (int top = 0; top < height; top += tileSize)
    {
        const auto rows = juce::jmin (tileSize, height - top);
        for (int w = 0; w < words; ++w)
        {
            const auto inRow = juce::jmin (64, columns - 64 * w);
            const auto all = inRow == 64 ? ~std::uint64_t { 0 } : (std::uint64_t { 1 } << inRow) - 1;
            pending[(size_t)w] = within != nullptr ? within->rowWords (top / tileSize)[w] : all;
            differing[(size_t)w] = 0;
        }
        // Row by row through memory: each run of tiles not yet known to differ is compared at once,
        // and only a run that differs tile by tile.
        for (int y = top; y < top + rows; ++y)
        {
            if (std::all_of (pending.begin(), pending.end(), [] (std::uint64_t bits) { return bits == 0; }))
                break;
            const auto* rowA = a.getLinePointer (y);
            const auto* rowB = b.getLinePointer (y);
            BitWords::forEachRun (pending.data(), words, [&] (int first, int end) {
                const auto from = (size_t)first * tileBytes, to = juce::jmin ((size_t)end * tileBytes, rowBytes);
                if (std::memcmp (rowA + from, rowB + from, to - from) == 0)
                    return;
                for (auto c = first; c < end; ++c)
                {
                    const auto offset = (size_t)c * tileBytes;
                    if (! sameBytes (rowA + offset, rowB + offset, juce::jmin (tileBytes, rowBytes - offset)))
                    {
                        const auto bit = std::uint64_t { 1 } << (c & 63);
                        differing[(size_t)(c >> 6)] |= bit;
                        pending[(size_t)(c >> 6)] &= ~bit;
                    }
                }
            });
        }

        // Runs along this row of tiles; one run spanning the same columns as the run from the
        // rows above extends it downwards.
        const auto tilesFrom = [&] (int first, int end) {
            const auto left = first * tileSize;
            return juce::Rectangle<int> (left, top, juce::jmin (end * tileSize, width) - left, rows);
        };
        auto runs = 0;
        juce::Rectangle<int> only;
        BitWords::forEachRun (differing.data(), words, [&] (int first, int end) {
            if (runs++ == 0)
                only = tilesFrom (first, end);
        });
        if (runs == 1 && ! run.isEmpty() && only.getX() == run.getX() && only.getWidth() == run.getWidth())
        {
            run.setHeight (run.getHeight() + rows);
            continue;
        }
        if (! run.isEmpty())
            changed.addWithoutMerging (run);
        run = runs == 1 ? only : juce::Rectangle<int>();
        if (runs > 1)
            BitWords::forEachRun (differing.data(), words,
                                  [&] (int first, int end) { changed.addWithoutMerging (tilesFrom (first, end)); });
    }
    if (! run.isEmpty())
        changed.addWithoutMerging (run);
    return changed;
}

juce::RectangleList<int> FrameDifference::fewRegions (const juce::RectangleList<int>& areas, int maxRegions,
                                                      double pixelsPerRegion)
{
    jassert (maxRegions > 0);
    const auto pixels = [] (juce::Rectangle<int> r) { return (double)r.getWidth() * (double)r.getHeight(); };
    const auto added = [&] (juce::Rectangle<int> a, juce::Rectangle<int> b) {
        return pixels (a.getUnion (b)) - pixels (a) - pixels (b);
    };

    // Row by row (the tiles come in rows), left to right: an area joins the box before it on its
    // row when the gap between them costs less than a region.
    std::vector<juce::Rectangle<int>> sorted (areas.begin(), areas.end());
    std::sort (sorted.begin(), sorted.end(),
               [] (auto a, auto b) { return a.getY() != b.getY() ? a.getY() < b.getY() : a.getX() < b.getX(); });
    std::vector<juce::Rectangle<int>> boxes;
    for (const auto& area : sorted)
    {
        if (! boxes.empty() && boxes.back().getY() == area.getY() && added (boxes.back(), area) < pixelsPerRegion)
            boxes.back() = boxes.back().getUnion (area);
        else
            boxes.push_back (area);
    }

    // Top to bottom: a box joins the group it adds the fewest pixels to, if fewer than a region's
    // worth.
    std::vector<juce::Rectangle<int>> groups;
    for (const auto& box : boxes)
    {
        auto best = pixelsPerRegion;
        juce::Rectangle<int>* into = nullptr;
        for (auto& group : groups)
            if (const auto cost = added (group, box); cost < best)
            {
                best = cost;
                into = &group;
            }
        if (into != nullptr)
            *into = into->getUnion (box);
        else
            groups.push_back (box);
    }

    // Then the two groups whose joint box adds the fewest pixels become one, again and again,
    // while that costs less than a region or there are too many.
    while (groups.size() > 1)
    {
        auto best = std::numeric_limits<double>::max();
        size_t first = 0, second = 1;
        for (size_t i = 0; i < groups.size(); ++i)
            for (size_t k = i + 1; k < groups.size(); ++k)
                if (const auto cost = added (groups[i], groups[k]); cost < best)
                {
                    best = cost;
                    first = i;
                    second = k;
                }
        if (best >= pixelsPerRegion && groups.size() <= (size_t)maxRegions)
            break;
        groups[first] = groups[first].getUnion (groups[second]);
        groups.erase (groups.begin() + (std::ptrdiff_t)second);
    }

    juce::RectangleList<int> regions;
    for (const auto& group : groups)
        regions.addWithoutMerging (group);
    return regions;
}

#include "Editor/Visualizer/VisualizerCanvas.h"

#include "Editor/Visualizer/WidePixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    #define NIMBARA_CANVAS_SSE2 1
#else
    #define NIMBARA_CANVAS_SSE2 0
#endif

namespace
{
using Pixel = juce::PixelARGB;

// How much of a premultiplied colour a pixel takes: 0 none, 256 all of it; a coverage level of
// 1..254 scales the colour by level / 256, as the framework's blend with an extra alpha does.
inline int amountFor (int level) noexcept { return level >= 255 ? 256 : level; }

forcedinline void blendOne (Pixel& target, Pixel colour, int amount) noexcept
{
    if (amount >= 256)
        target.blend (colour);
    else if (amount > 0)
        target.blend (colour, (juce::uint32)amount);
}

#if NIMBARA_CANVAS_SSE2
// Four pixels at once, with the framework's arithmetic: each channel of the colour scaled by its
// pixel's amount (>> 8), then target * (256 - alpha) >> 8 added, saturating at 255.
inline __m128i blendFour (__m128i target, __m128i colours, __m128i amounts) noexcept
{
    const auto zero = _mm_setzero_si128();
    const auto amounts16 = _mm_packs_epi32 (amounts, amounts);    // a0 a1 a2 a3 a0 a1 a2 a3
    const auto pairs = _mm_unpacklo_epi16 (amounts16, amounts16); // a0 a0 a1 a1 a2 a2 a3 a3
    const auto amountLo = _mm_unpacklo_epi32 (pairs, pairs), amountHi = _mm_unpackhi_epi32 (pairs, pairs);

    auto srcLo = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (colours, zero), amountLo), 8);
    auto srcHi = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (colours, zero), amountHi), 8);
    const auto full = _mm_set1_epi16 (256);
    const auto keepLo = _mm_sub_epi16 (full, _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (srcLo, 0xff), 0xff));
    const auto keepHi = _mm_sub_epi16 (full, _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (srcHi, 0xff), 0xff));
    const auto dstLo = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (target, zero), keepLo), 8);
    const auto dstHi = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (target, zero), keepHi), 8);
    return _mm_packus_epi16 (_mm_add_epi16 (srcLo, dstLo), _mm_add_epi16 (srcHi, dstHi));
}
#endif

#if NIMBARA_CANVAS_SSE2
// Four colours of a gradient's table, at four indices already within it, built in a register: four
// scalar stores read back as one vector would stall the load on every group.
inline __m128i gatherFour (const Pixel* table, __m128i indices) noexcept
{
    const auto at = [table] (__m128i index) {
        return _mm_cvtsi32_si128 ((int)table[_mm_cvtsi128_si32 (index)].getNativeARGB());
    };
    const auto first = _mm_unpacklo_epi32 (at (indices), at (_mm_shuffle_epi32 (indices, 0x55)));
    const auto second = _mm_unpacklo_epi32 (at (_mm_shuffle_epi32 (indices, 0xaa)), at (_mm_shuffle_epi32 (indices, 0xff)));
    return _mm_unpacklo_epi64 (first, second);
}
#endif

#if NIMBARA_WIDE_PIXELS
// Eight of a gradient's colours at eight indices already within its table.
NIMBARA_AVX2 inline __m256i gatherEight (const void* table, __m256i indices) noexcept
{
    return _mm256_i32gather_epi32 (static_cast<const int*> (table), indices, 4);
}

// blendRun's pixels from x to end, eight at a time while eight remain; returns where it stopped.
template <typename Colours>
NIMBARA_AVX2 int blendRunWide (Pixel* line, int x, int end, int amount, const Colours& colours) noexcept
{
    const auto amounts = _mm256_set1_epi32 (amount);
    for (; x + 8 <= end; x += 8)
    {
        auto* target = reinterpret_cast<__m256i*> (line + x);
        _mm256_storeu_si256 (target, WidePixels::blendEight (_mm256_loadu_si256 (target), colours.atEight (x), amounts));
    }
    return x;
}

// Eight pixels from x: the one at first by `amounts[0]`, the one at edge by `amounts[2]`, the
// others by `amounts[1]`, and those past last not at all.
template <typename Colours>
NIMBARA_AVX2 void blendEdgedEight (Pixel* line, int x, int first, int last, int edge, const int (&amounts)[3],
                                   const Colours& colours) noexcept
{
    const auto xs = _mm256_add_epi32 (_mm256_set1_epi32 (x), _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7));
    auto lanes = _mm256_blendv_epi8 (_mm256_set1_epi32 (amounts[1]), _mm256_set1_epi32 (amounts[0]),
                                     _mm256_cmpeq_epi32 (xs, _mm256_set1_epi32 (first)));
    lanes = _mm256_blendv_epi8 (lanes, _mm256_set1_epi32 (amounts[2]), _mm256_cmpeq_epi32 (xs, _mm256_set1_epi32 (edge)));
    lanes = _mm256_andnot_si256 (_mm256_cmpgt_epi32 (xs, _mm256_set1_epi32 (last)), lanes);
    auto* target = reinterpret_cast<__m256i*> (line + x);
    _mm256_storeu_si256 (target, WidePixels::blendEight (_mm256_loadu_si256 (target), colours.atEight (x), lanes));
}

// A row's pixels from x to last (inclusive), eight at a time while eight lie within the row's
// width: the pixel at x by `amounts[0]`, the one at `edge` by `amounts[2]`, the others by
// `amounts[1]`, and those past last not at all. Only the first and the last groups work out
// their amounts lane by lane. Returns where it stopped.
template <typename Colours>
NIMBARA_AVX2 int blendEdgedRunWide (Pixel* line, int x, int last, int edge, int width, const int (&amounts)[3],
                                    const Colours& colours) noexcept
{
    const auto first = x;
    if (x <= last && x + 8 <= width)
    {
        blendEdgedEight (line, x, first, last, edge, amounts, colours);
        x += 8;
    }
    // Groups wholly before last hold neither the first pixel nor the edge's (edge is last, or
    // past it).
    x = blendRunWide (line, x, last, amounts[1], colours);
    for (; x <= last && x + 8 <= width; x += 8)
        blendEdgedEight (line, x, first, last, edge, amounts, colours);
    return x;
}
#endif

// `count` pixels from `first` take colours from `colours.at (x)` (`colours.atFour (x)` for four at
// once, `colours.atEight (x)` for eight), each by `amount`.
template <typename Colours>
inline void blendRun (Pixel* line, int first, int count, int amount, const Colours& colours) noexcept
{
    auto x = first;
    const auto end = first + count;
#if NIMBARA_WIDE_PIXELS
    if (count >= 8 && WidePixels::available())
        x = blendRunWide (line, x, end, amount, colours);
#endif
#if NIMBARA_CANVAS_SSE2
    const auto amounts = _mm_set1_epi32 (amount);
    for (; x + 4 <= end; x += 4)
    {
        auto* target = reinterpret_cast<__m128i*> (line + x);
        _mm_storeu_si128 (target, blendFour (_mm_loadu_si128 (target), colours.atFour (x), amounts));
    }
#endif
    for (; x < end; ++x)
        blendOne (line[x], colours.at (x), amount);
}

// Fills an edge table's pixels with colours from `colours.at (x)` after `colours.setY (y)`, and
// marks the tiles it draws into in `tiles` (if any).
template <typename Colours>
struct EdgeTableFill
{
    const juce::Image::BitmapData& data;
    Colours& colours;
    TileMap* tiles;
    Pixel* line = nullptr;
    int y = 0;

    void setEdgeTableYPos (int newY) noexcept
    {
        flush();
        y = newY;
        line = reinterpret_cast<Pixel*> (data.getLinePointer (y));
        colours.setY (y);
    }
    // A row's pixels come left to right: those close together are marked as one run, once.
    void mark (int x, int width) noexcept
    {
        if (x > runEnd + TileMap::tileSize)
        {
            flush();
            runStart = x;
        }
        runEnd = x + width;
    }
    // Marks the run gathered (call once more after the iteration).
    void flush() noexcept
    {
        if (tiles != nullptr && runEnd > runStart)
            tiles->addSpan (y, runStart, runEnd - runStart);
        runStart = runEnd = std::numeric_limits<int>::min() / 2;
    }
    int runStart = std::numeric_limits<int>::min() / 2, runEnd = runStart;
    void handleEdgeTablePixel (int x, int level) noexcept
    {
        mark (x, 1);
        blendOne (line[x], colours.at (x), amountFor (level));
    }
    void handleEdgeTablePixelFull (int x) noexcept
    {
        mark (x, 1);
        line[x].blend (colours.at (x));
    }
    void handleEdgeTableLine (int x, int width, int level) noexcept
    {
        mark (x, width);
        blendRun (line, x, width, amountFor (level), colours);
    }
    void handleEdgeTableLineFull (int x, int width) noexcept
    {
        mark (x, width);
        blendRun (line, x, width, 256, colours);
    }
};

struct SolidColour
{
    Pixel colour;
    void setY (int) noexcept {}
    Pixel at (int) const noexcept { return colour; }
#if NIMBARA_CANVAS_SSE2
    __m128i atFour (int) const noexcept { return _mm_set1_epi32 ((int)colour.getNativeARGB()); }
#endif
#if NIMBARA_WIDE_PIXELS
    NIMBARA_AVX2 __m256i atEight (int) const noexcept { return _mm256_set1_epi32 ((int)colour.getNativeARGB()); }
#endif
};

// A linear gradient's colour per pixel, in the framework's fixed-point steps along a line.
struct LinearColours
{
    LinearColours (juce::Point<float> p1, juce::Point<float> p2, const Pixel* colours, int lastIndex)
        : table (colours)
        , last (lastIndex)
    {
        vertical = std::abs (p1.x - p2.x) < 0.001f;
        horizontal = std::abs (p1.y - p2.y) < 0.001f;
        const auto span = (double)((juce::int64)last << scaleBits);
        if (vertical)
        {
            scale = juce::roundToInt (span / (double)(p2.y - p1.y));
            start = juce::roundToInt (p1.y * (float)scale);
        }
        else if (horizontal)
        {
            scale = juce::roundToInt (span / (double)(p2.x - p1.x));
            start = juce::roundToInt (p1.x * (float)scale);
        }
        else
        {
            grad = (p2.y - p1.y) / (double)(p1.x - p2.x);
            yTerm = p1.y - p1.x / grad;
            scale = juce::roundToInt (span / (yTerm * grad - (p2.y * grad - p2.x)));
            grad *= scale;
        }
    }

    void setY (int y) noexcept
    {
        if (vertical)
            linePixel = table[juce::jlimit (0, last, (y * scale - start) >> scaleBits)];
        else if (! horizontal)
            start = juce::roundToInt ((y - yTerm) * grad);
    }

    Pixel at (int x) const noexcept
    {
        return vertical ? linePixel : table[juce::jlimit (0, last, (x * scale - start) >> scaleBits)];
    }

#if NIMBARA_CANVAS_SSE2
    // The same four steps along the line at once.
    __m128i atFour (int x) const noexcept
    {
        if (vertical)
            return _mm_set1_epi32 ((int)linePixel.getNativeARGB());
        auto steps = _mm_add_epi32 (_mm_set1_epi32 (x * scale - start), _mm_set_epi32 (3 * scale, 2 * scale, scale, 0));
        steps = _mm_srai_epi32 (steps, scaleBits);
        const auto below = _mm_cmplt_epi32 (steps, _mm_setzero_si128());
        steps = _mm_andnot_si128 (below, steps);
        const auto lastV = _mm_set1_epi32 (last);
        const auto above = _mm_cmpgt_epi32 (steps, lastV);
        steps = _mm_or_si128 (_mm_and_si128 (above, lastV), _mm_andnot_si128 (above, steps));
        return gatherFour (table, steps);
    }
#endif
#if NIMBARA_WIDE_PIXELS
    NIMBARA_AVX2 __m256i atEight (int x) const noexcept
    {
        if (vertical)
            return _mm256_set1_epi32 ((int)linePixel.getNativeARGB());
        auto steps =
            _mm256_add_epi32 (_mm256_set1_epi32 (x * scale - start),
                              _mm256_mullo_epi32 (_mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32 (scale)));
        steps = _mm256_srai_epi32 (steps, scaleBits);
        steps = _mm256_min_epi32 (_mm256_max_epi32 (steps, _mm256_setzero_si256()), _mm256_set1_epi32 (last));
        return gatherEight (table, steps);
    }
#endif

    static constexpr int scaleBits = 12;
    const Pixel* table;
    int last;
    Pixel linePixel;
    int start = 0, scale = 0;
    double grad = 0.0, yTerm = 0.0;
    bool vertical = false, horizontal = false;
};

// A circular gradient's colour per pixel, by distance from its centre.
struct RadialColours
{
    RadialColours (juce::Point<float> centre, juce::Point<float> edge, const Pixel* colours, int lastIndex)
        : table (colours)
        , last (lastIndex)
        , cx (centre.x)
        , cy (centre.y)
        , maxDistSquared (centre.getDistanceSquaredFrom (edge))
        , indexPerDistance ((float)lastIndex / std::sqrt (maxDistSquared))
    {
    }

    void setY (int y) noexcept { dySquared = ((float)y - cy) * ((float)y - cy); }

    Pixel at (int x) const noexcept
    {
        const auto dx = (float)x - cx;
        const auto d2 = dx * dx + dySquared;
        return table[d2 >= maxDistSquared ? last : (int)(std::sqrt (d2) * indexPerDistance + 0.5f)];
    }

#if NIMBARA_CANVAS_SSE2
    // The same four distances and indices at once.
    __m128i atFour (int x) const noexcept
    {
        const auto dx =
            _mm_sub_ps (_mm_add_ps (_mm_set1_ps ((float)x), _mm_set_ps (3.0f, 2.0f, 1.0f, 0.0f)), _mm_set1_ps (cx));
        const auto d2 = _mm_add_ps (_mm_mul_ps (dx, dx), _mm_set1_ps (dySquared));
        const auto beyond = _mm_castps_si128 (_mm_cmpge_ps (d2, _mm_set1_ps (maxDistSquared)));
        auto indices = _mm_cvttps_epi32 (
            _mm_add_ps (_mm_mul_ps (_mm_sqrt_ps (d2), _mm_set1_ps (indexPerDistance)), _mm_set1_ps (0.5f)));
        indices = _mm_or_si128 (_mm_and_si128 (beyond, _mm_set1_epi32 (last)), _mm_andnot_si128 (beyond, indices));
        return gatherFour (table, indices);
    }
#endif
#if NIMBARA_WIDE_PIXELS
    NIMBARA_AVX2 __m256i atEight (int x) const noexcept
    {
        const auto dx = _mm256_sub_ps (_mm256_add_ps (_mm256_set1_ps ((float)x), _mm256_setr_ps (0, 1, 2, 3, 4, 5, 6, 7)),
                                       _mm256_set1_ps (cx));
        const auto d2 = _mm256_add_ps (_mm256_mul_ps (dx, dx), _mm256_set1_ps (dySquared));
        const auto beyond = _mm256_castps_si256 (_mm256_cmp_ps (d2, _mm256_set1_ps (maxDistSquared), _CMP_GE_OQ));
        const auto indices = _mm256_cvttps_epi32 (
            _mm256_add_ps (_mm256_mul_ps (_mm256_sqrt_ps (d2), _mm256_set1_ps (indexPerDistance)), _mm256_set1_ps (0.5f)));
        return gatherEight (table, _mm256_blendv_epi8 (indices, _mm256_set1_epi32 (last), beyond));
    }
#endif

    const Pixel* table;
    int last;
    float cx, cy, maxDistSquared, indexPerDistance, dySquared = 0.0f;
};

template <typename Colours>
void fillWith (const juce::EdgeTable& shape, const juce::Image::BitmapData& data, Colours colours, TileMap* tiles)
{
    EdgeTableFill<Colours> fill { data, colours, tiles };
    shape.iterate (fill);
    fill.flush();
}

// As EdgeTableFill, where a copy of the colours blended over the target already exists: fully
// covered pixels are copied from it, except within `kept`, which holds them already, and within
// the `blended` columns (left to right, empty ones last), where the target holds something else.
template <typename Colours>
struct ComposedFill : EdgeTableFill<Colours>
{
    ComposedFill (const juce::Image::BitmapData& target, Colours& fillColours, TileMap* drawn,
                  const juce::Image::BitmapData& composedPixels, juce::Rectangle<int> keptArea,
                  const VisualizerCanvas::Columns& blendedColumns)
        : EdgeTableFill<Colours> { target, fillColours, drawn }
        , composed (composedPixels)
        , kept (keptArea)
        , blended (blendedColumns)
    {
    }

    void setEdgeTableYPos (int newY) noexcept
    {
        EdgeTableFill<Colours>::setEdgeTableYPos (newY);
        source = reinterpret_cast<const Pixel*> (composed.getLinePointer (newY));
        const auto keptRow = newY >= kept.getY() && newY < kept.getBottom();
        keptFrom = keptRow ? kept.getX() : std::numeric_limits<int>::max();
        keptTo = keptRow ? kept.getRight() : std::numeric_limits<int>::max();
    }
    void copy (int x, int end) noexcept
    {
        if (x >= end)
            return;
        this->mark (x, end - x);
        std::memcpy (this->line + x, source + x, (size_t)(end - x) * sizeof (Pixel));
    }
    void copyOutsideKept (int x, int end) noexcept
    {
        copy (x, juce::jmin (end, keptFrom));
        copy (juce::jmax (x, keptTo), end);
    }
    void handleEdgeTablePixelFull (int x) noexcept { handleEdgeTableLineFull (x, 1); }
    void handleEdgeTableLineFull (int x, int width) noexcept
    {
        const auto end = x + width;
        for (const auto& columns : blended)
        {
            if (columns.isEmpty() || columns.getStart() >= end)
                break;
            if (columns.getEnd() <= x)
                continue;
            copyOutsideKept (x, columns.getStart());
            const auto from = juce::jmax (x, columns.getStart()), to = juce::jmin (end, columns.getEnd());
            EdgeTableFill<Colours>::handleEdgeTableLineFull (from, to - from);
            x = to;
        }
        copyOutsideKept (x, end);
    }
    void handleEdgeTableLine (int x, int width, int level) noexcept
    {
        if (level >= 255)
        {
            handleEdgeTableLineFull (x, width);
            return;
        }
        jassert (x + width <= keptFrom || x >= keptTo); // the kept area is covered in full
        EdgeTableFill<Colours>::handleEdgeTableLine (x, width, level);
    }
    void handleEdgeTablePixel (int x, int level) noexcept
    {
        jassert (x < keptFrom || x >= keptTo);
        EdgeTableFill<Colours>::handleEdgeTablePixel (x, level);
    }

    const juce::Image::BitmapData& composed;
    const juce::Rectangle<int> kept;
    const VisualizerCanvas::Columns& blended;
    const Pixel* source = nullptr;
    int keptFrom = 0, keptTo = 0; // on this row: the columns not to touch (none: both past any)
};

template <typename Colours>
void fillWith (const juce::EdgeTable& shape, const juce::Image::BitmapData& data, Colours colours, TileMap* tiles,
               const juce::Image* composed, juce::Rectangle<int> kept, const VisualizerCanvas::Columns& blended)
{
    if (composed == nullptr)
    {
        fillWith (shape, data, colours, tiles);
        return;
    }
    const juce::Image::BitmapData composedPixels (*composed, juce::Image::BitmapData::readOnly);
    jassert (composedPixels.width == data.width && composedPixels.height == data.height
             && composedPixels.pixelStride == (int)sizeof (Pixel));
    ComposedFill<Colours> fill { data, colours, tiles, composedPixels, kept, blended };
    shape.iterate (fill);
    fill.flush();
}

// A rectangle (device pixels, within the picture) filled as the framework's edge table of it
// fills it (EdgeTable (Rectangle<float>) and its iteration: the same levels, rows and pixels), a
// row at a time, the edge pixels in the same groups of eight as the run between them: without
// the edge table's rows to build and walk, and without the edge pixels' and the run's last few
// pixels' colours worked out one or four at a time. Only where WidePixels::available().
#if NIMBARA_WIDE_PIXELS
template <typename Colours>
void fillRectangle (juce::Rectangle<float> area, const juce::Image::BitmapData& data, Colours colours, TileMap* tiles)
{
    const auto x1 = juce::roundToInt (256.0f * area.getX()), x2 = juce::roundToInt (256.0f * area.getRight());
    const auto top = juce::roundToInt (256.0f * area.getY()) / 256;
    const auto y1 = juce::roundToInt (256.0f * area.getY()) - 256 * top;
    const auto y2 = juce::roundToInt (256.0f * area.getBottom()) - 256 * top;
    if (x2 <= x1 || y2 <= y1)
        return;
    const auto lastRow = y2 / 256;
    for (int row = 0; row <= lastRow; ++row)
    {
        const auto level = lastRow == 0 ? y2 - y1 : row == 0 ? 255 - (y1 & 255) : row == lastRow ? (y2 & 255) : 255;
        const auto y = top + row;
        if (level <= 0 || y >= data.height)
            continue;
        colours.setY (y);
        auto* line = reinterpret_cast<Pixel*> (data.getLinePointer (y));
        const auto first = x1 / 256, end = x2 / 256; // the pixels holding the edges
        // The edge pixels' levels as the iteration adds them up; a pixel at 255 or more is covered.
        const auto firstLevel = first == end ? ((x2 - x1) * level) / 256 : ((256 - (x1 & 255)) * level) / 256;
        const auto lastLevel = first == end ? firstLevel : ((x2 & 255) * level) / 256;
        const auto last = lastLevel > 0 ? end : end - 1;
        const auto from = firstLevel > 0 ? first : first + 1;
        if (from > last)
            continue;
        const int amounts[3] { amountFor (firstLevel), amountFor (level), amountFor (lastLevel) };
        auto x = blendEdgedRunWide (line, first, last, end, data.width, amounts, colours);
        for (; x <= last; ++x)
            blendOne (line[x], colours.at (x), x == end ? amounts[2] : x == first ? amounts[0] : amounts[1]);
        if (tiles != nullptr)
            tiles->addSpan (y, from, last + 1 - from);
    }
}
#endif

// ceil of a value well within int's range. Without SSE4.1 std::ceil is a call to the library,
// and there is one on every row of every line and dot.
inline int ceilToInt (float v) noexcept
{
    const auto t = (int)v;
    return t + (v > (float)t ? 1 : 0);
}

// The pixels [first, end) of a row (or the rows of a column) that a shape from `low` to `high`
// touches, within `size` pixels.
inline std::pair<int, int> pixelsFor (float low, float high, int size) noexcept
{
    // At or above 0, truncating is flooring.
    return { (int)juce::jmax (0.0f, low), ceilToInt (juce::jmin ((float)size, high)) };
}

// A coverage in [0, 1] as the framework's 8-bit level.
inline int levelFor (float cover) noexcept { return juce::jlimit (0, 255, (int)(cover * 255.0f + 0.01f)); }

#if NIMBARA_CANVAS_SSE2
// Four coverages blended into four pixels, as their levels.
inline void storeLevels (void* target, __m128i colours, __m128 cover) noexcept
{
    auto levels = _mm_cvttps_epi32 (_mm_add_ps (_mm_mul_ps (cover, _mm_set1_ps (255.0f)), _mm_set1_ps (0.01f)));
    levels = _mm_min_epi16 (_mm_max_epi16 (levels, _mm_setzero_si128()), _mm_set1_epi32 (255));
    if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (levels, _mm_setzero_si128())) == 0xffff)
        return;
    levels = _mm_sub_epi32 (levels, _mm_cmpeq_epi32 (levels, _mm_set1_epi32 (255))); // 255 takes the whole colour
    auto* pixels = static_cast<__m128i*> (target);
    _mm_storeu_si128 (pixels, blendFour (_mm_loadu_si128 (pixels), colours, levels));
}
#endif

// A butt-ended line, the rectangle a path's line segment makes, filled in a solid colour with
// the coverage the framework's edge tables give it, without building one. An edge table samples
// each edge on every pixel row at 1 + |dx / dy| evenly spaced heights, each sample covering the
// pixels to its right in proportion to its share of the row. Where the long edges take up to four
// samples a row (|dx / dy| < 4) the same samples are taken here: at each sample height the
// rectangle spans one interval of the row, and a pixel's coverage is its overlap with those
// intervals, weighted as the samples are. A flatter line takes so many samples a row that the
// edge table comes close to the exact area; here each pixel takes the rectangle's vertical extent
// at two points across it instead.
//
// Each edge of the rectangle is a linear function of the other coordinate, set up once per line,
// so that a row costs a few multiplications before its pixels.
class LineCoverage
{
public:
    LineCoverage (juce::Point<float> a, juce::Point<float> b, float half) noexcept
    {
        const auto length = a.getDistanceFrom (b);
        if (! (length > 0.0f) || ! (half > 0.0f))
            return;
        const auto along = (b - a) / length;
        const auto middle = (a + b) * 0.5f;
        const auto halfLength = length * 0.5f;
        const auto ax = std::abs (along.x), ay = std::abs (along.y);
        steep = ax < 4.0f * ay;

        const auto reachX = ay * half + ax * halfLength, reachY = ax * half + ay * halfLength;
        box = { middle.x - reachX, middle.y - reachY, 2.0f * reachX, 2.0f * reachY };

        // Across the rows (steep) or down the columns (flat): u is the coordinate that runs along
        // a row (x) or a column (y), v the other one.
        const auto u0 = steep ? middle.x : middle.y, v0 = steep ? middle.y : middle.x;
        const auto au = steep ? along.x : along.y, av = steep ? along.y : along.x;
        // The long edges: u = centre (v) -/+ halfSpan.
        centreSlope = au / av;
        centreBase = u0 - v0 * centreSlope;
        halfSpan = half / std::abs (av);
        // The ends: (u - u0) au + (v - v0) av = -/+ halfLength, as u of v when au is not nearly 0.
        endsTilted = std::abs (au) > 1.0e-3f;
        if (endsTilted)
        {
            endSlope = -av / au;
            const auto first = u0 + (-halfLength + v0 * av) / au, second = u0 + (halfLength + v0 * av) / au;
            endLowBase = juce::jmin (first, second);
            endHighBase = juce::jmax (first, second);
        }
        else
        {
            endLowBase = v0 - halfLength; // ends upright to the rows: limits on v instead
            endHighBase = v0 + halfLength;
        }

        if (steep)
        {
            const auto samples = 1 + (int)(ax / ay);
            const auto step = 256 / samples;
            for (int sub = 0; sub < 256;)
            {
                const auto size = juce::jmin (step, 256 - sub);
                sampleOffsets[numSamples] = (float)(sub + (size >> 1)) / 256.0f;
                sampleWeights[numSamples] = (float)size / 256.0f;
                ++numSamples;
                sub += size;
            }
        }
        else
        {
            numSamples = 2;
            sampleOffsets[0] = 0.25f;
            sampleOffsets[1] = 0.75f;
            sampleWeights[0] = sampleWeights[1] = 0.5f;
        }
    }

    bool isEmpty() const noexcept { return numSamples == 0; }

    // Hands the line's coverage, row by row, to `sink` (ImageSink or MaskSink below).
    template <typename Sink>
    void draw (int width, int height, Sink& sink) const noexcept
    {
        if (isEmpty())
            return;
        const auto [top, bottom] = pixelsFor (box.getY(), box.getBottom(), height);
        if (top >= bottom)
            return;
        // The line's numbers copied onto the stack: the sink's stores of floats could otherwise
        // be taken for stores into them, and they would be read again on every row.
        const LineCoverage line = *this;
        if (! steep)
            line.flatRows (top, bottom, width, sink);
        else if (endsTilted)
            line.steepRows<true> (top, bottom, width, sink);
        else
            line.steepRows<false> (top, bottom, width, sink);
    }

private:
    template <typename Sink, typename Row>
    static void rows (int top, int bottom, Sink& sink, Row&& row) noexcept
    {
        sink.setRow (top);
        for (int y = top; y < bottom; ++y, sink.nextRow())
            row (y);
    }

    // The kind of row chosen once, outside the loop: what stays the same from row to row can
    // stay in registers.
    template <bool tilted, typename Sink>
    void steepRows (int top, int bottom, int width, Sink& sink) const noexcept
    {
        if (numSamples == 1)
#if NIMBARA_CANVAS_SSE2
        {
    #if NIMBARA_WIDE_PIXELS
            if constexpr (Sink::takesEight)
                if (sink.wide)
                {
                    steepRowsOfOneSampleWide<tilted> (top, bottom, width, sink);
                    return;
                }
    #endif
            steepRowsOfOneSample<tilted> (top, bottom, width, sink);
        }
#else
            rows (top, bottom, sink, [&] (int y) { steepRow<1, tilted> (y, width, sink); });
#endif
        else if (numSamples == 2)
            steepRowsOf<2, tilted> (top, bottom, width, sink);
        else if (numSamples == 3)
            steepRowsOf<3, tilted> (top, bottom, width, sink);
        else
            steepRowsOf<4, tilted> (top, bottom, width, sink);
    }

    template <int samples, bool tilted, typename Sink>
    void steepRowsOf (int top, int bottom, int width, Sink& sink) const noexcept
    {
#if NIMBARA_WIDE_PIXELS && NIMBARA_CANVAS_SSE2
        if constexpr (Sink::takesEight)
            if (sink.wide)
            {
                steepRowsWide<samples, tilted> (top, bottom, width, sink);
                return;
            }
#endif
        rows (top, bottom, sink, [&] (int y) { steepRow<samples, tilted> (y, width, sink); });
    }

#if NIMBARA_CANVAS_SSE2
    // A line of one sample a row (steeper than 45 degrees: most rows of most figures). Its rows'
    // spans are worked out four rows at a time, one row a lane, each as steepRow<1> works out its
    // sample's (which would leave three lanes unused): the same coverages, for less work a row.
    template <bool tilted, typename Sink>
    void steepRowsOfOneSample (int top, int bottom, int width, Sink& sink) const noexcept
    {
        alignas (16) float firsts[4], lasts[4];
        alignas (16) int starts[4], ends[4];
        rows (top, bottom, sink, [&] (int y) {
            const auto k = (y - top) & 3;
            if (k == 0)
                spansOfFourRows<tilted> (y, width, firsts, lasts, starts, ends);
            rowOfOneSample (starts[k], ends[k], firsts[k], lasts[k], sink);
        });
    }

    #if NIMBARA_WIDE_PIXELS
    // The same rows eight pixels a step, from the first pixel's group: nearly every such row
    // reaches at most two groups, so one step takes the whole row, where steps of four would take
    // a loop. Lanes past the row's end cover nothing and leave the mask as it was there (the mask
    // has room for them); the coverages are steepRowsOfOneSample's.
    template <bool tilted, typename Sink>
    NIMBARA_AVX2 void steepRowsOfOneSampleWide (int top, int bottom, int width, Sink& sink) const noexcept
    {
        static_assert (Sink::vectorEnd == std::numeric_limits<int>::max());
        alignas (16) float firsts[4], lasts[4];
        alignas (16) int starts[4], ends[4];
        sink.setRow (top);
        int y = top;
        // Four rows a step, unrolled: their spans come from one vector, each row from its lane.
        for (; y + 4 <= bottom; y += 4)
        {
            spansOfFourRows<tilted> (y, width, firsts, lasts, starts, ends);
            rowOfOneSampleWide (starts[0], ends[0], firsts[0], lasts[0], sink);
            sink.nextRow();
            rowOfOneSampleWide (starts[1], ends[1], firsts[1], lasts[1], sink);
            sink.nextRow();
            rowOfOneSampleWide (starts[2], ends[2], firsts[2], lasts[2], sink);
            sink.nextRow();
            rowOfOneSampleWide (starts[3], ends[3], firsts[3], lasts[3], sink);
            sink.nextRow();
        }
        if (y < bottom)
        {
            spansOfFourRows<tilted> (y, width, firsts, lasts, starts, ends);
            for (int k = 0; y < bottom; ++y, ++k, sink.nextRow())
                rowOfOneSampleWide (starts[k], ends[k], firsts[k], lasts[k], sink);
        }
    }

    template <typename Sink>
    NIMBARA_AVX2 static inline __attribute__ ((always_inline)) void rowOfOneSampleWide (int first, int end, float firstAt,
                                                                                        float lastAt, Sink& sink) noexcept
    {
        if (first >= end)
            return;
        auto x = sink.startOf (first);
        sink.covers (x, end);
        const auto firstV = _mm256_set1_ps (firstAt), lastV = _mm256_set1_ps (lastAt);
        samplesInEights<1> (x, end, &firstV, &lastV, nullptr, sink);
    }

    // A row's pixels from x (a group's first) to end, eight a step: each pixel's overlap with the
    // samples' spans, weighted as steepRow weighs them (one sample weighs 1). Lanes past end
    // cover nothing.
    template <int samples, typename Sink>
    NIMBARA_AVX2 static inline __attribute__ ((always_inline)) void
    samplesInEights (int x, int end, const __m256* firstV, const __m256* lastV, const __m256* weights, Sink& sink) noexcept
    {
        auto from =
            _mm256_add_ps (_mm256_set1_ps ((float)x), _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
        do
        {
            const auto to = _mm256_add_ps (from, _mm256_set1_ps (1.0f));
            auto cover = _mm256_max_ps (_mm256_setzero_ps(),
                                        _mm256_sub_ps (_mm256_min_ps (to, lastV[0]), _mm256_max_ps (from, firstV[0])));
            if constexpr (samples > 1)
                cover = _mm256_mul_ps (cover, weights[0]);
            for (int k = 1; k < samples; ++k)
            {
                const auto overlap = _mm256_sub_ps (_mm256_min_ps (to, lastV[k]), _mm256_max_ps (from, firstV[k]));
                cover = _mm256_add_ps (cover, _mm256_mul_ps (_mm256_max_ps (_mm256_setzero_ps(), overlap), weights[k]));
            }
            sink.eight (x, cover);
            x += 8;
            from = _mm256_add_ps (from, _mm256_set1_ps (8.0f));
        } while (x < end);
    }
    #endif

    // Rows y to y + 3: the sample's span in each, and the pixels [start, end) it reaches.
    template <bool tilted>
    void spansOfFourRows (int y, int width, float* firsts, float* lasts, int* starts, int* ends) const noexcept
    {
        const auto v = _mm_add_ps (_mm_add_ps (_mm_set1_ps ((float)y), _mm_set_ps (3.0f, 2.0f, 1.0f, 0.0f)),
                                   _mm_set1_ps (sampleOffsets[0]));
        __m128 first, last;
        spansAt<tilted> (v, first, last);
        _mm_store_ps (firsts, first);
        _mm_store_ps (lasts, last);
        // An empty span reaches no pixel; pixelsFor, lane by lane: the first pixel by truncation
        // (at or above 0), the end by ceiling.
        const auto nonEmpty = _mm_cmplt_ps (first, last);
        const auto left = _mm_or_ps (_mm_and_ps (nonEmpty, first), _mm_andnot_ps (nonEmpty, _mm_set1_ps ((float)width)));
        const auto right = _mm_min_ps (_mm_and_ps (nonEmpty, last), _mm_set1_ps ((float)width));
        _mm_store_si128 (reinterpret_cast<__m128i*> (starts), _mm_cvttps_epi32 (_mm_max_ps (left, _mm_setzero_ps())));
        const auto truncated = _mm_cvttps_epi32 (right);
        const auto above = _mm_castps_si128 (_mm_cmpgt_ps (right, _mm_cvtepi32_ps (truncated)));
        _mm_store_si128 (reinterpret_cast<__m128i*> (ends), _mm_sub_epi32 (truncated, above));
    }

    template <typename Sink>
    static void rowOfOneSample (int first, int end, float firstAt, float lastAt, Sink& sink) noexcept
    {
        if (first >= end)
            return;
        auto x = sink.startOf (first);
        sink.covers (x, end);
        const auto firstV = _mm_set1_ps (firstAt), lastV = _mm_set1_ps (lastAt);
        const auto one = _mm_set1_ps (1.0f), zero = _mm_setzero_ps(), four = _mm_set1_ps (4.0f);
        auto from = _mm_add_ps (_mm_set1_ps ((float)x), _mm_set_ps (3.0f, 2.0f, 1.0f, 0.0f));
        for (; x < end && x + 4 <= sink.vectorEnd; x += 4, from = _mm_add_ps (from, four))
        {
            const auto to = _mm_add_ps (from, one);
            sink.four (x, _mm_max_ps (zero, _mm_sub_ps (_mm_min_ps (to, lastV), _mm_max_ps (from, firstV))));
        }
        for (; x < end; ++x)
            sink.one (x, juce::jmax (0.0f, juce::jmin ((float)x + 1.0f, lastAt) - juce::jmax ((float)x, firstAt)));
    }

    // spanAt for four values of v at once, lane by lane.
    template <bool tilted>
    void spansAt (__m128 v, __m128& firsts, __m128& lasts) const noexcept
    {
        const auto centre = _mm_add_ps (_mm_set1_ps (centreBase), _mm_mul_ps (v, _mm_set1_ps (centreSlope)));
        firsts = _mm_sub_ps (centre, _mm_set1_ps (halfSpan));
        lasts = _mm_add_ps (centre, _mm_set1_ps (halfSpan));
        if constexpr (tilted)
        {
            const auto endStep = _mm_mul_ps (v, _mm_set1_ps (endSlope));
            firsts = _mm_max_ps (firsts, _mm_add_ps (_mm_set1_ps (endLowBase), endStep));
            lasts = _mm_min_ps (lasts, _mm_add_ps (_mm_set1_ps (endHighBase), endStep));
        }
        else
        {
            const auto outside =
                _mm_or_ps (_mm_cmplt_ps (v, _mm_set1_ps (endLowBase)), _mm_cmpgt_ps (v, _mm_set1_ps (endHighBase)));
            lasts = _mm_or_ps (_mm_and_ps (outside, firsts), _mm_andnot_ps (outside, lasts));
        }
    }
#endif

    // The interval of u the rectangle covers at v (empty if first >= last).
    template <bool tilted>
    void spanAt (float v, float& first, float& last) const noexcept
    {
        const auto centre = centreBase + v * centreSlope;
        first = centre - halfSpan;
        last = centre + halfSpan;
        if constexpr (tilted)
        {
            first = juce::jmax (first, endLowBase + v * endSlope);
            last = juce::jmin (last, endHighBase + v * endSlope);
        }
        else if (v < endLowBase || v > endHighBase)
        {
            last = first;
        }
    }

    void spanAt (float v, float& first, float& last) const noexcept
    {
        if (endsTilted)
            spanAt<true> (v, first, last);
        else
            spanAt<false> (v, first, last);
    }

#if NIMBARA_CANVAS_SSE2
    // A row's samples' spans side by side, each lane as spanAt works out its sample's, and the
    // pixels [first, end) they reach.
    template <int samples, bool tilted>
    std::pair<int, int> samplesOfRow (int y, int width, __m128& firsts, __m128& lasts) const noexcept
    {
        const auto v = _mm_add_ps (_mm_set1_ps ((float)y), _mm_load_ps (sampleOffsets));
        spansAt<tilted> (v, firsts, lasts);
        // Lanes past the samples, and empty spans, reach no pixel.
        const auto used = _mm_castsi128_ps (_mm_cmplt_epi32 (_mm_set_epi32 (3, 2, 1, 0), _mm_set1_epi32 (samples)));
        const auto nonEmpty = _mm_and_ps (used, _mm_cmplt_ps (firsts, lasts));
        auto lefts = _mm_or_ps (_mm_and_ps (nonEmpty, firsts), _mm_andnot_ps (nonEmpty, _mm_set1_ps ((float)width)));
        auto rights = _mm_and_ps (nonEmpty, lasts); // 0 elsewhere
        if constexpr (samples > 2)
        {
            lefts = _mm_min_ps (lefts, _mm_shuffle_ps (lefts, lefts, _MM_SHUFFLE (1, 0, 3, 2)));
            rights = _mm_max_ps (rights, _mm_shuffle_ps (rights, rights, _MM_SHUFFLE (1, 0, 3, 2)));
        }
        if constexpr (samples > 1)
        {
            lefts = _mm_min_ps (lefts, _mm_shuffle_ps (lefts, lefts, _MM_SHUFFLE (2, 3, 0, 1)));
            rights = _mm_max_ps (rights, _mm_shuffle_ps (rights, rights, _MM_SHUFFLE (2, 3, 0, 1)));
        }
        return pixelsFor (_mm_cvtss_f32 (lefts), _mm_cvtss_f32 (rights), width);
    }
#endif

#if NIMBARA_WIDE_PIXELS && NIMBARA_CANVAS_SSE2
    // steepRow's rows eight pixels a step (see steepRowsOfOneSampleWide): the same coverages.
    template <int samples, bool tilted, typename Sink>
    NIMBARA_AVX2 void steepRowsWide (int top, int bottom, int width, Sink& sink) const noexcept
    {
        static_assert (Sink::vectorEnd == std::numeric_limits<int>::max());
        __m256 weights[maxSamples];
        for (int k = 0; k < samples; ++k)
            weights[k] = _mm256_set1_ps (sampleWeights[k]);
        sink.setRow (top);
        for (int y = top; y < bottom; ++y, sink.nextRow())
        {
            __m128 firsts, lasts;
            const auto [first, end] = samplesOfRow<samples, tilted> (y, width, firsts, lasts);
            if (first >= end)
                continue;
            auto x = sink.startOf (first);
            sink.covers (x, end);
            alignas (16) float firstsAt[4], lastsAt[4];
            _mm_store_ps (firstsAt, firsts);
            _mm_store_ps (lastsAt, lasts);
            __m256 firstV[maxSamples], lastV[maxSamples];
            for (int k = 0; k < samples; ++k)
            {
                firstV[k] = _mm256_set1_ps (firstsAt[k]);
                lastV[k] = _mm256_set1_ps (lastsAt[k]);
            }
            samplesInEights<samples> (x, end, firstV, lastV, weights, sink);
        }
    }
#endif

    // One row of a line with `samples` samples a row (numSamples), unrolled for each count.
    template <int samples, bool tilted, typename Sink>
    void steepRow (int y, int width, Sink& sink) const noexcept
    {
        static_assert (samples >= 1 && samples <= maxSamples);
#if NIMBARA_CANVAS_SSE2
        __m128 firsts, lasts;
        const auto [first, end] = samplesOfRow<samples, tilted> (y, width, firsts, lasts);
        if (first >= end)
            return;
        auto x = sink.startOf (first);
        sink.covers (x, end);

        __m128 firstV[maxSamples], lastV[maxSamples];
        firstV[0] = _mm_shuffle_ps (firsts, firsts, 0x00);
        lastV[0] = _mm_shuffle_ps (lasts, lasts, 0x00);
        if constexpr (samples > 1)
        {
            firstV[1] = _mm_shuffle_ps (firsts, firsts, 0x55);
            lastV[1] = _mm_shuffle_ps (lasts, lasts, 0x55);
        }
        if constexpr (samples > 2)
        {
            firstV[2] = _mm_shuffle_ps (firsts, firsts, 0xaa);
            lastV[2] = _mm_shuffle_ps (lasts, lasts, 0xaa);
        }
        if constexpr (samples > 3)
        {
            firstV[3] = _mm_shuffle_ps (firsts, firsts, 0xff);
            lastV[3] = _mm_shuffle_ps (lasts, lasts, 0xff);
        }
        const auto one = _mm_set1_ps (1.0f), zero = _mm_setzero_ps();
        auto from = _mm_add_ps (_mm_set1_ps ((float)x), _mm_set_ps (3.0f, 2.0f, 1.0f, 0.0f));
        const auto four = _mm_set1_ps (4.0f);
        // Lanes past the span's end cover nothing and leave their pixels as they are.
        for (; x < end && x + 4 <= sink.vectorEnd; x += 4, from = _mm_add_ps (from, four))
        {
            const auto to = _mm_add_ps (from, one);
            auto cover = _mm_max_ps (zero, _mm_sub_ps (_mm_min_ps (to, lastV[0]), _mm_max_ps (from, firstV[0])));
            if constexpr (samples > 1) // one sample weighs 1
                cover = _mm_mul_ps (cover, _mm_set1_ps (sampleWeights[0]));
            for (int k = 1; k < samples; ++k)
            {
                const auto overlap = _mm_sub_ps (_mm_min_ps (to, lastV[k]), _mm_max_ps (from, firstV[k]));
                cover = _mm_add_ps (cover, _mm_mul_ps (_mm_max_ps (zero, overlap), _mm_set1_ps (sampleWeights[k])));
            }
            sink.four (x, cover);
        }
        if (x >= end)
            return;
        alignas (16) float firstsAt[maxSamples], lastsAt[maxSamples];
        _mm_store_ps (firstsAt, firsts);
        _mm_store_ps (lastsAt, lasts);
#else
        float firstsAt[maxSamples], lastsAt[maxSamples];
        auto left = (float)width, right = 0.0f;
        for (int k = 0; k < samples; ++k)
        {
            spanAt<tilted> ((float)y + sampleOffsets[k], firstsAt[k], lastsAt[k]);
            if (firstsAt[k] < lastsAt[k])
            {
                left = juce::jmin (left, firstsAt[k]);
                right = juce::jmax (right, lastsAt[k]);
            }
        }
        const auto [first, end] = pixelsFor (left, right, width);
        if (first >= end)
            return;
        auto x = sink.startOf (first);
        sink.covers (x, end);
#endif
        for (; x < end; ++x)
        {
            auto cover = 0.0f;
            for (int k = 0; k < samples; ++k)
                cover += sampleWeights[k]
                         * juce::jmax (0.0f, juce::jmin ((float)x + 1.0f, lastsAt[k]) - juce::jmax ((float)x, firstsAt[k]));
            sink.one (x, cover);
        }
    }

    // How much of the column through x the rectangle covers within the row [y, y + 1].
    float heightWithin (float x, float y) const noexcept
    {
        float first, last;
        spanAt (x, first, last);
        return juce::jmax (0.0f, juce::jmin (y + 1.0f, last) - juce::jmax (y, first));
    }

    template <typename Sink>
    void flatRows (int top, int bottom, int width, Sink& sink) const noexcept
    {
#if NIMBARA_WIDE_PIXELS && NIMBARA_CANVAS_SSE2
        if constexpr (Sink::takesEight)
            if (sink.wide)
            {
                if (endsTilted)
                    flatRowsWide<true> (top, bottom, width, sink);
                else
                    flatRowsWide<false> (top, bottom, width, sink);
                return;
            }
#endif
        rows (top, bottom, sink, [&] (int y) { flatRow (y, width, sink); });
    }

    // The pixels [first, end) of row y that a flat line reaches: the columns where the long edges
    // pass through the row, within the rectangle's box.
    std::pair<int, int> flatPixels (int y, int width) const noexcept
    {
        const auto fy = (float)y;
        auto left = box.getX(), right = box.getRight();
        if (std::abs (centreSlope) > 1.0e-6f)
        {
            const auto c1 = (fy - halfSpan - centreBase) / centreSlope,
                       c2 = (fy + 1.0f + halfSpan - centreBase) / centreSlope;
            left = juce::jmax (left, juce::jmin (c1, c2));
            right = juce::jmin (right, juce::jmax (c1, c2));
        }
        return pixelsFor (left, right, width);
    }

#if NIMBARA_WIDE_PIXELS && NIMBARA_CANVAS_SSE2
    // flatRow's rows eight pixels a step, the kind of ends chosen once: the same coverages. Lanes
    // past a row's end lie beyond the rectangle there (by a quarter pixel at least) and cover
    // nothing.
    template <bool tilted, typename Sink>
    NIMBARA_AVX2 void flatRowsWide (int top, int bottom, int width, Sink& sink) const noexcept
    {
        static_assert (Sink::vectorEnd == std::numeric_limits<int>::max());
        const auto zero = _mm256_setzero_ps(), half = _mm256_set1_ps (0.5f);
        const auto slope = _mm256_set1_ps (centreSlope), halfS = _mm256_set1_ps (halfSpan);
        const auto lowBase = _mm256_sub_ps (_mm256_set1_ps (centreBase), halfS),
                   highBase = _mm256_add_ps (_mm256_set1_ps (centreBase), halfS);
        const auto endS = _mm256_set1_ps (endSlope);
        const auto endLow = _mm256_set1_ps (endLowBase), endHigh = _mm256_set1_ps (endHighBase);
        sink.setRow (top);
        for (int y = top; y < bottom; ++y, sink.nextRow())
        {
            const auto [first, end] = flatPixels (y, width);
            if (first >= end)
                continue;
            auto x = sink.startOf (first);
            sink.covers (x, end);
            const auto fy = (float)y;
            const auto rowTop = _mm256_set1_ps (fy), rowBottom = _mm256_set1_ps (fy + 1.0f);
            auto x0 = _mm256_add_ps (_mm256_set1_ps ((float)x + 0.25f),
                                     _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f));
            do
            {
                auto cover = zero;
                auto u = x0;
                for (int k = 0; k < 2; ++k, u = _mm256_add_ps (u, half))
                {
                    auto from = _mm256_max_ps (rowTop, _mm256_add_ps (lowBase, _mm256_mul_ps (u, slope)));
                    auto to = _mm256_min_ps (rowBottom, _mm256_add_ps (highBase, _mm256_mul_ps (u, slope)));
                    if constexpr (tilted)
                    {
                        from = _mm256_max_ps (from, _mm256_add_ps (endLow, _mm256_mul_ps (u, endS)));
                        to = _mm256_min_ps (to, _mm256_add_ps (endHigh, _mm256_mul_ps (u, endS)));
                    }
                    else
                    {
                        const auto inside =
                            _mm256_and_ps (_mm256_cmp_ps (u, endLow, _CMP_GE_OQ), _mm256_cmp_ps (u, endHigh, _CMP_LE_OQ));
                        to = _mm256_and_ps (inside, to);
                        from = _mm256_and_ps (inside, from);
                    }
                    cover = _mm256_add_ps (cover, _mm256_max_ps (zero, _mm256_sub_ps (to, from)));
                }
                sink.eight (x, _mm256_mul_ps (cover, half));
                x += 8;
                x0 = _mm256_add_ps (x0, _mm256_set1_ps (8.0f));
            } while (x < end);
        }
    }
#endif

    template <typename Sink>
    void flatRow (int y, int width, Sink& sink) const noexcept
    {
        const auto fy = (float)y;
        const auto [first, end] = flatPixels (y, width);
        if (first >= end)
            return;
        auto x = sink.startOf (first);
        sink.covers (x, end);
#if NIMBARA_CANVAS_SSE2
        const auto zero = _mm_setzero_ps(), half = _mm_set1_ps (0.5f), four = _mm_set1_ps (4.0f);
        const auto rowTop = _mm_set1_ps (fy), rowBottom = _mm_set1_ps (fy + 1.0f);
        const auto slope = _mm_set1_ps (centreSlope), halfS = _mm_set1_ps (halfSpan);
        const auto lowBase = _mm_sub_ps (_mm_set1_ps (centreBase), halfS),
                   highBase = _mm_add_ps (_mm_set1_ps (centreBase), halfS);
        const auto endS = _mm_set1_ps (endsTilted ? endSlope : 0.0f);
        const auto endLow = _mm_set1_ps (endLowBase), endHigh = _mm_set1_ps (endHighBase);
        auto x0 = _mm_add_ps (_mm_set1_ps ((float)x + 0.25f), _mm_set_ps (3.0f, 2.0f, 1.0f, 0.0f));
        for (; x < end && x + 4 <= sink.vectorEnd; x += 4, x0 = _mm_add_ps (x0, four))
        {
            auto cover = zero;
            auto u = x0;
            for (int k = 0; k < 2; ++k, u = _mm_add_ps (u, half))
            {
                auto from = _mm_max_ps (rowTop, _mm_add_ps (lowBase, _mm_mul_ps (u, slope)));
                auto to = _mm_min_ps (rowBottom, _mm_add_ps (highBase, _mm_mul_ps (u, slope)));
                if (endsTilted)
                {
                    from = _mm_max_ps (from, _mm_add_ps (endLow, _mm_mul_ps (u, endS)));
                    to = _mm_min_ps (to, _mm_add_ps (endHigh, _mm_mul_ps (u, endS)));
                }
                else
                {
                    // Ends upright: columns beyond them take nothing.
                    const auto inside = _mm_and_ps (_mm_cmpge_ps (u, endLow), _mm_cmple_ps (u, endHigh));
                    to = _mm_and_ps (inside, to);
                    from = _mm_and_ps (inside, from);
                }
                cover = _mm_add_ps (cover, _mm_max_ps (zero, _mm_sub_ps (to, from)));
            }
            sink.four (x, _mm_mul_ps (cover, half));
        }
#endif
        for (; x < end; ++x)
            sink.one (x, 0.5f * (heightWithin ((float)x + 0.25f, fy) + heightWithin ((float)x + 0.75f, fy)));
    }

    static constexpr int maxSamples = 4; // 1 + int (|dx / dy|) < 5 samples, and 256 / 3 leaves a fourth
    bool steep = true, endsTilted = true;
    juce::Rectangle<float> box;
    float centreBase = 0.0f, centreSlope = 0.0f, halfSpan = 0.0f;
    float endLowBase = 0.0f, endHighBase = 0.0f, endSlope = 0.0f;
    alignas (16) float sampleOffsets[maxSamples] {};
    float sampleWeights[maxSamples] {};
    int numSamples = 0;
};

// Blends a line's coverage straight into the picture.
struct ImageSink
{
    ImageSink (const juce::Image::BitmapData& target, Pixel lineColour) noexcept
        : data (target)
        , colour (lineColour)
        , vectorEnd (target.width)
#if NIMBARA_CANVAS_SSE2
        , colours (_mm_set1_epi32 ((int)lineColour.getNativeARGB()))
#endif
    {
    }

    void setRow (int y) noexcept { line = reinterpret_cast<Pixel*> (data.getLinePointer (y)); }
    void nextRow() noexcept { line = juce::addBytesToPointer (line, data.lineStride); }
    static constexpr bool takesEight = false;
    static int startOf (int first) noexcept { return first; }
    static void covers (int, int) noexcept {}
    void one (int x, float cover) const noexcept { blendOne (line[x], colour, amountFor (levelFor (cover))); }
#if NIMBARA_CANVAS_SSE2
    void four (int x, __m128 cover) const noexcept { storeLevels (line + x, colours, cover); }
#endif

    const juce::Image::BitmapData& data;
    const Pixel colour;
    const int vectorEnd; // groups of four only within the picture's width
#if NIMBARA_CANVAS_SSE2
    const __m128i colours;
#endif
    Pixel* line = nullptr;
};

// How shapes of one batch combine where they overlap, as shares of the colour.
enum class Combine
{
    blended, // one blended over the other: a + b - a b (lines, each a stroke of its own)
    united   // one shape, covered once: a + b up to the colour's alpha (dots)
};

// Gathers a shape's coverage into a mask as the share of the colour it gives a pixel (its coverage
// times the colour's alpha), combined with what the batch's earlier shapes left there.
template <Combine combine>
struct MaskSink
{
    MaskSink (CoverageMask& target, float colourAlpha) noexcept
        : mask (target)
        , alpha (colourAlpha)
#if NIMBARA_CANVAS_SSE2
        , alphaV (_mm_set1_ps (colourAlpha))
#endif
    {
    }

    void setRow (int y) noexcept
    {
        row = mask.row (y);
        words = mask.touchedWords (y);
    }
    void nextRow() noexcept
    {
        row += rowStride;
        words += wordsPerRow;
    }
    // Groups start on the device's multiples of four (as the mask's area does), so that each is
    // one of the mask's groups. Lanes before the row's first pixel cover nothing.
    static int startOf (int first) noexcept { return first & ~3; }
    // The row's pixels from x to end are about to take coverage: their groups are marked at once.
    void covers (int x, int end) noexcept
    {
        // Bit b of a row's words is the group at device x maskLeft + 4 b. x starts a group, so the
        // row's groups after the first are (end - 1 - x) / 4.
        BitWords::setRun (words, (x - maskLeft) >> 2, (end - 1 - x) >> 2);
    }
    void one (int x, float cover) noexcept
    {
        const auto share = cover * alpha;
        row[x] = combine == Combine::blended ? row[x] + share - row[x] * share : juce::jmin (alpha, row[x] + share);
    }
#if NIMBARA_CANVAS_SSE2
    void four (int x, __m128 cover) noexcept
    {
        const auto held = _mm_loadu_ps (row + x), share = _mm_mul_ps (cover, alphaV);
        const auto sum = _mm_add_ps (held, share);
        _mm_storeu_ps (row + x,
                       combine == Combine::blended ? _mm_sub_ps (sum, _mm_mul_ps (held, share)) : _mm_min_ps (alphaV, sum));
    }
#endif
#if NIMBARA_WIDE_PIXELS
    static constexpr bool takesEight = true;
    const bool wide = WidePixels::available();
    // Two groups the row covers, as four() twice.
    NIMBARA_AVX2 void eight (int x, __m256 cover) noexcept
    {
        const auto held = _mm256_loadu_ps (row + x), share = _mm256_mul_ps (cover, _mm256_set1_ps (alpha));
        const auto sum = _mm256_add_ps (held, share);
        _mm256_storeu_ps (row + x, combine == Combine::blended ? _mm256_sub_ps (sum, _mm256_mul_ps (held, share))
                                                               : _mm256_min_ps (_mm256_set1_ps (alpha), sum));
    }
#else
    static constexpr bool takesEight = false;
#endif

    CoverageMask& mask;
    const float alpha;
    const int rowStride = mask.getRowStride(), wordsPerRow = mask.getWordsPerRow(), maskLeft = mask.getArea().getX();
    // The mask has room for groups of four that start within the area, so no group is cut short.
    static constexpr int vectorEnd = std::numeric_limits<int>::max();
#if NIMBARA_CANVAS_SSE2
    const __m128 alphaV;
#endif
    float* row = nullptr;
    std::uint64_t* words = nullptr;
};

// A batch of lines' coverage gathered into a mask.
inline void gatherLines (const juce::Line<float>* lines, size_t count, const juce::AffineTransform& toDevice, float half,
                         int width, int height, MaskSink<Combine::blended>& sink) noexcept
{
    // The sink's row pointers on the stack, as the line's numbers are in draw: the mask's stores
    // could otherwise be taken for stores into them.
    auto local = sink;
    for (size_t i = 0; i < count; ++i)
        LineCoverage (lines[i].getStart().transformedBy (toDevice), lines[i].getEnd().transformedBy (toDevice), half)
            .draw (width, height, local);
}

#if NIMBARA_WIDE_PIXELS
// The same code compiled for AVX2, everything it calls inlined: its four-pixel arithmetic takes
// three operands and fewer copies. The same operations, so the same coverages.
NIMBARA_AVX2 __attribute__ ((flatten)) void gatherLinesWide (const juce::Line<float>* lines, size_t count,
                                                             const juce::AffineTransform& toDevice, float half, int width,
                                                             int height, MaskSink<Combine::blended>& sink) noexcept
{
    gatherLines (lines, count, toDevice, half, width, height, sink);
}
#endif

// A filled circle's coverage: on each pixel row, the circle's span at 16 evenly spaced heights,
// and each pixel's overlap with those spans, averaged. That is within a few hundredths of the
// exact area, which the framework's edge table of an ellipse's path also comes close to.
class DotCoverage
{
public:
    DotCoverage (juce::Point<float> centreToUse, float radiusToUse) noexcept : centre (centreToUse), radius (radiusToUse) {}

    template <typename Sink>
    void draw (int width, int height, Sink& sink) const noexcept
    {
        if (! (radius > 0.0f))
            return;
        const auto [top, bottom] = pixelsFor (centre.y - radius, centre.y + radius, height);
        for (int y = top; y < bottom; ++y)
            row (y, width, sink);
    }

private:
    static constexpr int heights = 16;

    template <typename Sink>
    void row (int y, int width, Sink& sink) const noexcept
    {
        alignas (16) float firsts[heights], lasts[heights];
        // The span is widest at the height nearest the centre and narrows away from it.
        const auto nearest =
            juce::jlimit ((float)y + 0.5f / (float)heights, (float)y + 1.0f - 0.5f / (float)heights, centre.y);
        const auto widest = radius * radius - (nearest - centre.y) * (nearest - centre.y);
        if (! (widest > 0.0f))
            return;
        const auto left = centre.x - std::sqrt (widest), right = centre.x + std::sqrt (widest);
#if NIMBARA_CANVAS_SSE2
        const auto rr = _mm_set1_ps (radius * radius), cx = _mm_set1_ps (centre.x);
        for (int k = 0; k < heights; k += 4)
        {
            const auto v =
                _mm_add_ps (_mm_set1_ps ((float)y - centre.y),
                            _mm_mul_ps (_mm_set_ps ((float)k + 3.5f, (float)k + 2.5f, (float)k + 1.5f, (float)k + 0.5f),
                                        _mm_set1_ps (1.0f / (float)heights)));
            const auto half = _mm_sqrt_ps (_mm_max_ps (_mm_setzero_ps(), _mm_sub_ps (rr, _mm_mul_ps (v, v))));
            _mm_store_ps (firsts + k, _mm_sub_ps (cx, half));
            _mm_store_ps (lasts + k, _mm_add_ps (cx, half));
        }
#else
        for (int k = 0; k < heights; ++k)
        {
            const auto dy = (float)y + ((float)k + 0.5f) / (float)heights - centre.y;
            const auto half = std::sqrt (juce::jmax (0.0f, radius * radius - dy * dy));
            firsts[k] = centre.x - half;
            lasts[k] = centre.x + half;
        }
#endif
        const auto [first, end] = pixelsFor (left, right, width);
        if (first >= end)
            return;
        sink.setRow (y);
        auto x = sink.startOf (first);
        sink.covers (x, end);
        constexpr auto share = 1.0f / (float)heights;
#if NIMBARA_WIDE_PIXELS
        if constexpr (Sink::takesEight)
            if (sink.wide && x + 4 < end) // two groups or more
                x = rowEights (x, end, firsts, lasts, sink);
#endif
#if NIMBARA_CANVAS_SSE2
        const auto one = _mm_set1_ps (1.0f), zero = _mm_setzero_ps();
        auto from = _mm_add_ps (_mm_set1_ps ((float)x), _mm_set_ps (3.0f, 2.0f, 1.0f, 0.0f));
        for (; x < end && x + 4 <= sink.vectorEnd; x += 4, from = _mm_add_ps (from, _mm_set1_ps (4.0f)))
        {
            const auto to = _mm_add_ps (from, one);
            auto cover = zero;
            for (int k = 0; k < heights; ++k)
            {
                const auto overlap =
                    _mm_sub_ps (_mm_min_ps (to, _mm_set1_ps (lasts[k])), _mm_max_ps (from, _mm_set1_ps (firsts[k])));
                cover = _mm_add_ps (cover, _mm_max_ps (zero, overlap));
            }
            sink.four (x, _mm_mul_ps (cover, _mm_set1_ps (share)));
        }
#endif
        for (; x < end; ++x)
        {
            auto cover = 0.0f;
            for (int k = 0; k < heights; ++k)
                cover += juce::jmax (0.0f, juce::jmin ((float)x + 1.0f, lasts[k]) - juce::jmax ((float)x, firsts[k]));
            sink.one (x, cover * share);
        }
    }

#if NIMBARA_WIDE_PIXELS
    // row's groups eight pixels at a time, while both halves start before the row's end (so both
    // are groups the row covers); returns where it stopped. The same arithmetic per pixel. (A
    // line's rows, a few pixels wide, gain nothing from it.)
    template <typename Sink>
    NIMBARA_AVX2 static int rowEights (int x, int end, const float* firsts, const float* lasts, Sink& sink) noexcept
    {
        const auto one = _mm256_set1_ps (1.0f), zero = _mm256_setzero_ps();
        auto from = _mm256_add_ps (_mm256_set1_ps ((float)x), _mm256_setr_ps (0, 1, 2, 3, 4, 5, 6, 7));
        for (; x + 4 < end && x + 8 <= sink.vectorEnd; x += 8, from = _mm256_add_ps (from, _mm256_set1_ps (8.0f)))
        {
            const auto to = _mm256_add_ps (from, one);
            auto cover = zero;
            for (int k = 0; k < heights; ++k)
            {
                const auto overlap = _mm256_sub_ps (_mm256_min_ps (to, _mm256_set1_ps (lasts[k])),
                                                    _mm256_max_ps (from, _mm256_set1_ps (firsts[k])));
                cover = _mm256_add_ps (cover, _mm256_max_ps (zero, overlap));
            }
            sink.eight (x, _mm256_mul_ps (cover, _mm256_set1_ps (1.0f / (float)heights)));
        }
        return x;
    }
#endif

    juce::Point<float> centre;
    float radius;
};
} // namespace

VisualizerCanvas::VisualizerCanvas (const juce::Image& frame, const juce::AffineTransform& transform, LineMasks* lineMasks,
                                    TileMap* drawn)
    : pixels (frame, juce::Image::BitmapData::readWrite)
    , toDevice (transform)
    , pixelScale (std::sqrt (std::abs (transform.getDeterminant())))
    , masks (lineMasks)
    , drawnTiles (drawn)
{
    jassert (frame.getFormat() == juce::Image::ARGB && pixels.pixelStride == (int)sizeof (Pixel));
    jassert (drawn == nullptr || (drawn->getWidth() == pixels.width && drawn->getHeight() == pixels.height));
}

void VisualizerCanvas::setColour (juce::Colour newColour) noexcept
{
    colour = newColour;
    secondColour.reset();
    gradientFill = false;
}

void VisualizerCanvas::setColours (juce::Colour first, juce::Colour second) noexcept
{
    setColour (first);
    secondColour = second;
}

void VisualizerCanvas::setGradientFill (const juce::ColourGradient& newGradient)
{
    secondColour.reset();
    gradient = newGradient;
    gradientFill = true;
    composedGradient = nullptr;
}

void VisualizerCanvas::setGradientFill (const juce::ColourGradient& newGradient, const juce::Image& composed,
                                        juce::Rectangle<int> area, juce::Rectangle<int> kept, const Columns& blended)
{
    setGradientFill (newGradient);
    jassert (composed.getBounds() == juce::Rectangle<int> (pixels.width, pixels.height));
    jassert (kept.isEmpty() || area.contains (kept));
    composedGradient = &composed;
    composedArea = area;
    keptArea = kept.isEmpty() ? juce::Rectangle<int>() : kept;

    // Left to right, the empty ones last (overlapping ones may stay apart).
    blendedColumns = blended;
    std::sort (blendedColumns.begin(), blendedColumns.end(),
               [] (auto a, auto b) { return a.isEmpty() != b.isEmpty() ? b.isEmpty() : a.getStart() < b.getStart(); });
    jassert (keptArea.isEmpty() || std::all_of (blendedColumns.begin(), blendedColumns.end(), [this] (auto columns) {
                 return columns.getEnd() <= keptArea.getX() || columns.getStart() >= keptArea.getRight();
             }));
}

juce::Rectangle<int> VisualizerCanvas::limitsFor (juce::Rectangle<float> deviceArea) const noexcept
{
    return deviceArea.getSmallestIntegerContainer().expanded (1).getIntersection ({ pixels.width, pixels.height });
}

void VisualizerCanvas::fillPath (const juce::Path& path)
{
    if (path.isEmpty())
        return;
    const auto limits = limitsFor (path.getBoundsTransformed (toDevice));
    if (! limits.isEmpty())
        fillEdgeTable (juce::EdgeTable (limits, path, toDevice));
}

void VisualizerCanvas::fillRect (juce::Rectangle<float> area)
{
    const auto device = area.transformedBy (toDevice);
    if (limitsFor (device).isEmpty())
        return;
    const auto within = device.getIntersection ({ 0.0f, 0.0f, (float)pixels.width, (float)pixels.height });
#if NIMBARA_WIDE_PIXELS
    // A gradient over a rectangle (the light shafts) without building its edge table.
    if (gradientFill && composedGradient == nullptr && ! within.isEmpty() && WidePixels::available())
    {
        const auto entries = prepareGradient();
        if (gradient.isRadial)
            fillRectangle (within, pixels, RadialColours (gradientStart, gradientEnd, lookupTable.data(), entries - 1),
                           drawnTiles);
        else
            fillRectangle (within, pixels, LinearColours (gradientStart, gradientEnd, lookupTable.data(), entries - 1),
                           drawnTiles);
        return;
    }
#endif
    fillEdgeTable (juce::EdgeTable (within));
}

void VisualizerCanvas::fillDeviceArea (juce::Rectangle<int> area)
{
    area = area.getIntersection ({ pixels.width, pixels.height });
    if (! area.isEmpty())
        fillEdgeTable (juce::EdgeTable (area));
}

void VisualizerCanvas::drawEllipse (juce::Rectangle<float> area, float lineThickness)
{
    shapeScratch.clear();
    if (area.getWidth() == area.getHeight())
    {
        // Nothing shows of a ring whose hole holds the whole picture (the halo around a large
        // figure): its edge table would still cost every row.
        const auto uniform = toDevice.mat01 == 0.0f && toDevice.mat10 == 0.0f && toDevice.mat00 == toDevice.mat11;
        const auto hole = (0.5f * (area.getWidth() - lineThickness)) * toDevice.mat00;
        if (uniform && hole > 0.0f)
        {
            const auto centre = area.getCentre().transformedBy (toDevice);
            const auto picture = getBounds().toFloat();
            const auto inside = [&] (juce::Point<float> corner) { return corner.getDistanceFrom (centre) < hole - 1.0f; };
            if (inside (picture.getTopLeft()) && inside (picture.getTopRight()) && inside (picture.getBottomLeft())
                && inside (picture.getBottomRight()))
                return;
        }
        // A circle's outline is the ring between two circles, filled even-odd.
        shapeScratch.addEllipse (area.expanded (lineThickness * 0.5f));
        shapeScratch.addEllipse (area.reduced (lineThickness * 0.5f));
        shapeScratch.setUsingNonZeroWinding (false);
        fillPath (shapeScratch);
        shapeScratch.setUsingNonZeroWinding (true);
        return;
    }
    shapeScratch.addEllipse (area);
    strokePath (shapeScratch, juce::PathStrokeType (lineThickness));
}

void VisualizerCanvas::drawLine (juce::Line<float> line, float lineThickness)
{
    if (! gradientFill)
    {
        const auto start = line.getStart().transformedBy (toDevice), end = line.getEnd().transformedBy (toDevice);
        const auto half = 0.5f * lineThickness * pixelScale;
        const LineCoverage coverage (start, end, half);
        ImageSink sink (pixels, colour.getPixelARGB());
        coverage.draw (pixels.width, pixels.height, sink);
        if (secondColour.has_value())
        {
            ImageSink second (pixels, secondColour->getPixelARGB());
            coverage.draw (pixels.width, pixels.height, second);
        }
        if (drawnTiles != nullptr)
            drawnTiles->add (limitsFor (juce::Rectangle<float> (start, end).expanded (half)));
        return;
    }
    shapeScratch.clear();
    shapeScratch.addLineSegment (line, lineThickness);
    fillPath (shapeScratch);
}

CoverageMask& VisualizerCanvas::maskFor (const CoverageMask::Batch& batch, juce::Rectangle<float> deviceBounds)
{
    jassert (masks != nullptr);
    std::uint64_t latest = 0;
    CoverageMask* found = nullptr;
    auto* oldest = &masks->front();
    for (auto& mask : *masks)
    {
        latest = juce::jmax (latest, mask.lastUse);
        if (found == nullptr && mask.holds (batch))
            found = &mask;
        if (mask.lastUse < oldest->lastUse)
            oldest = &mask;
    }
    if (found == nullptr)
    {
        found = oldest;
        found->start (limitsFor (deviceBounds));
    }
    found->lastUse = latest + 1;
    return *found;
}

template <typename Gather>
void VisualizerCanvas::blendBatch (const CoverageMask::Batch& batch, juce::Rectangle<float> deviceBounds, Gather&& gather)
{
    auto& mask = maskFor (batch, deviceBounds);
    if (! mask.holds (batch))
    {
        if (! mask.getArea().isEmpty())
            gather (mask);
        mask.remember (batch);
    }
    blendMask (mask);
}

void VisualizerCanvas::drawLines (const juce::Line<float>* lines, size_t count, float lineThickness)
{
    if (gradientFill || masks == nullptr)
    {
        for (size_t i = 0; i < count; ++i)
            drawLine (lines[i], lineThickness);
        return;
    }
    if (count == 0)
        return;

    const CoverageMask::Batch batch { lines, nullptr, count, lineThickness, colour.getFloatAlpha(), toDevice };
    const auto half = 0.5f * lineThickness * pixelScale;
    // Every end's device position, widened by half the thickness, bounds every line's pixels.
    auto low = lines[0].getStart().transformedBy (toDevice), high = low;
    for (size_t i = 0; i < count; ++i)
        for (const auto end : { lines[i].getStart().transformedBy (toDevice), lines[i].getEnd().transformedBy (toDevice) })
        {
            low = { juce::jmin (low.x, end.x), juce::jmin (low.y, end.y) };
            high = { juce::jmax (high.x, end.x), juce::jmax (high.y, end.y) };
        }
    blendBatch (batch, juce::Rectangle<float> (low, high).expanded (half), [&] (CoverageMask& mask) {
        MaskSink<Combine::blended> sink (mask, batch.alpha);
#if NIMBARA_WIDE_PIXELS
        if (WidePixels::available())
        {
            gatherLinesWide (lines, count, toDevice, half, pixels.width, pixels.height, sink);
            return;
        }
#endif
        gatherLines (lines, count, toDevice, half, pixels.width, pixels.height, sink);
    });
}

void VisualizerCanvas::fillDots (const juce::Point<float>* centres, size_t count, float diameter)
{
    // Circles stay circles only under a mapping that scales both ways alike.
    const auto uniform = toDevice.mat01 == 0.0f && toDevice.mat10 == 0.0f && toDevice.mat00 == toDevice.mat11;
    if (gradientFill || masks == nullptr || ! uniform)
    {
        shapeScratch.clear();
        for (size_t i = 0; i < count; ++i)
            shapeScratch.addEllipse (centres[i].x - 0.5f * diameter, centres[i].y - 0.5f * diameter, diameter, diameter);
        fillPath (shapeScratch);
        return;
    }
    if (count == 0)
        return;

    const CoverageMask::Batch batch { nullptr, centres, count, diameter, colour.getFloatAlpha(), toDevice };
    const auto radius = 0.5f * diameter * pixelScale;
    auto low = centres[0].transformedBy (toDevice), high = low;
    for (size_t i = 0; i < count; ++i)
    {
        const auto centre = centres[i].transformedBy (toDevice);
        low = { juce::jmin (low.x, centre.x), juce::jmin (low.y, centre.y) };
        high = { juce::jmax (high.x, centre.x), juce::jmax (high.y, centre.y) };
    }
    blendBatch (batch, juce::Rectangle<float> (low, high).expanded (radius), [&] (CoverageMask& mask) {
        MaskSink<Combine::united> sink (mask, batch.alpha);
        for (size_t i = 0; i < count; ++i)
            DotCoverage (centres[i].transformedBy (toDevice), radius).draw (pixels.width, pixels.height, sink);
    });
}

void VisualizerCanvas::blendMask (const CoverageMask& mask)
{
    // The mask holds each pixel's share of the colour at full opacity: where lines overlap that
    // share can pass the colour's own alpha.
    const auto area = mask.getArea();
    const auto pixel = colour.withAlpha ((juce::uint8)255).getPixelARGB();
    // A second colour at the same alpha blends over the first with the same shares.
    jassert (! secondColour.has_value() || secondColour->getAlpha() == colour.getAlpha());
    const auto second = secondColour.value_or (colour).withAlpha ((juce::uint8)255).getPixelARGB();
    if (area.isEmpty())
        return;
    markDrawn (mask);
    if (WidePixels::available())
    {
        WidePixels::blendMask ({ pixels.data, pixels.lineStride, pixels.width, mask.row (area.getY()) + area.getX(),
                                 mask.getRowStride(), mask.touchedWords (area.getY()), mask.getWordsPerRow(), area.getX(),
                                 area.getY(), area.getBottom(), pixel.getNativeARGB(), second.getNativeARGB(),
                                 secondColour.has_value() });
        return;
    }
#if NIMBARA_CANVAS_SSE2
    const auto colours = _mm_set1_epi32 ((int)pixel.getNativeARGB());
    const auto secondColours = _mm_set1_epi32 ((int)second.getNativeARGB());
#endif
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        auto* line = reinterpret_cast<Pixel*> (pixels.getLinePointer (y));
        const auto* cover = mask.row (y);
        mask.forEachTouched (y, [&] (int x) {
#if NIMBARA_CANVAS_SSE2
            if (x + 4 <= pixels.width)
            {
                storeLevels (line + x, colours, _mm_loadu_ps (cover + x));
                if (secondColour.has_value())
                    storeLevels (line + x, secondColours, _mm_loadu_ps (cover + x));
                return;
            }
#endif
            for (const auto end = juce::jmin (x + 4, pixels.width); x < end; ++x)
            {
                blendOne (line[x], pixel, amountFor (levelFor (cover[x])));
                if (secondColour.has_value())
                    blendOne (line[x], second, amountFor (levelFor (cover[x])));
            }
        });
    }
}

void VisualizerCanvas::markDrawn (const CoverageMask& mask)
{
    if (drawnTiles == nullptr)
        return;
    const auto area = mask.getArea();
    const auto words = mask.getWordsPerRow();
    std::array<std::uint64_t, 64> band; // a tile row's touched groups, gathered from its rows
    if (words > (int)band.size())
    {
        drawnTiles->add (area);
        return;
    }
    for (auto row = area.getY() >> TileMap::tileShift; row <= (area.getBottom() - 1) >> TileMap::tileShift; ++row)
    {
        std::fill (band.begin(), band.begin() + words, std::uint64_t { 0 });
        const auto top = juce::jmax (area.getY(), row << TileMap::tileShift);
        const auto bottom = juce::jmin (area.getBottom(), (row + 1) << TileMap::tileShift);
        for (auto y = top; y < bottom; ++y)
        {
            const auto* touched = mask.touchedWords (y);
            for (int w = 0; w < words; ++w)
                band[(size_t)w] |= touched[w];
        }
        drawnTiles->addGroups (row, area.getX() >> 2, band.data(), words);
    }
}

juce::EdgeTable VisualizerCanvas::roundedRectangleOutline (juce::Rectangle<float> area, float cornerSize,
                                                           float lineThickness)
{
    shapeScratch.clear();
    shapeScratch.addRoundedRectangle (area, cornerSize);
    strokeScratch.clear();
    juce::PathStrokeType (lineThickness).createStrokedPath (strokeScratch, shapeScratch, {}, pixelScale);
    return juce::EdgeTable (limitsFor (strokeScratch.getBoundsTransformed (toDevice)), strokeScratch, toDevice);
}

void VisualizerCanvas::fillShape (const juce::EdgeTable& shape)
{
    if (! shape.getMaximumBounds().isEmpty())
        fillEdgeTable (shape);
}

void VisualizerCanvas::strokePath (const juce::Path& path, const juce::PathStrokeType& type)
{
    strokeScratch.clear();
    type.createStrokedPath (strokeScratch, path, {}, pixelScale);
    fillPath (strokeScratch);
}

void VisualizerCanvas::fillEdgeTable (const juce::EdgeTable& shape)
{
    if (! gradientFill)
    {
        fillWith (shape, pixels, SolidColour { colour.getPixelARGB() }, drawnTiles);
        if (secondColour.has_value())
            fillWith (shape, pixels, SolidColour { secondColour->getPixelARGB() }, nullptr);
        return;
    }

    const auto entries = prepareGradient();

    const auto* composed =
        composedGradient != nullptr && composedArea.contains (shape.getMaximumBounds()) ? composedGradient : nullptr;
    const auto kept = composed != nullptr ? keptArea : juce::Rectangle<int>();
    if (gradient.isRadial)
        fillWith (shape, pixels, RadialColours (gradientStart, gradientEnd, lookupTable.data(), entries - 1), drawnTiles,
                  composed, kept, blendedColumns);
    else
        fillWith (shape, pixels, LinearColours (gradientStart, gradientEnd, lookupTable.data(), entries - 1), drawnTiles,
                  composed, kept, blendedColumns);
}

int VisualizerCanvas::prepareGradient()
{
    // As the framework's renderer does: sampled at pixel centres, with a table of colours three
    // entries per pixel of the gradient's length.
    const auto toPixelCentres = toDevice.translated (-0.5f, -0.5f);
    gradientStart = gradient.point1.transformedBy (toPixelCentres);
    gradientEnd = gradient.point2.transformedBy (toPixelCentres);
    const auto entries = juce::jlimit (1, juce::jmax (1, (gradient.getNumColours() - 1) << 8),
                                       3 * (int)gradientStart.getDistanceFrom (gradientEnd));
    lookupTable.resize ((size_t)entries);
    gradient.createLookupTable (lookupTable.data(), entries);
    return entries;
}

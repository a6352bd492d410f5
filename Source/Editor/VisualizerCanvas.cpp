/*
 * Draws shapes straight into the pixels of an ARGB frame. Paths, strokes and rectangles are turned
 * into an edge table in device pixels, held within the frame, and fillEdgeTable walks it with
 * either a solid colour or a gradient's colours, EdgeTableFill blending each covered pixel or run.
 * Lines in a faint plain colour skip the edge table: blendFaintLine works out their coverage from
 * distances. The colour or gradient set last applies to the drawing calls after it, and the
 * scratch paths and lookup table are reused from call to call, so one canvas cannot draw from two
 * threads at once.
 */
#include "VisualizerCanvas.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    #define NIMBARA_CANVAS_SSE2 1
#else
    // Without SSE2 the scalar loops after each vector block start at the first pixel and do the
    // whole run.
    #define NIMBARA_CANVAS_SSE2 0
#endif

namespace
{
using Pixel = juce::PixelARGB;

// How much of a premultiplied colour a pixel takes: 0 none, 256 all of it; a coverage level of
// 1..254 scales the colour by level / 256, as the framework's blend with an extra alpha does.
inline int amountFor (int level) noexcept { return level >= 255 ? 256 : level; }

inline void blendOne (Pixel& target, Pixel colour, int amount) noexcept
{
    // An amount of 256 uses the plain blend, as the colour needs no scaling; 0 leaves the target
    // untouched.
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
    // The signed pack cannot clip here, as amounts are at most 256. Each amount is then doubled
    // twice, giving one copy for each of its pixel's four channels.
    const auto amounts16 = _mm_packs_epi32 (amounts, amounts);    // a0 a1 a2 a3 a0 a1 a2 a3
    const auto pairs = _mm_unpacklo_epi16 (amounts16, amounts16); // a0 a0 a1 a1 a2 a2 a3 a3
    const auto amountLo = _mm_unpacklo_epi32 (pairs, pairs), amountHi = _mm_unpackhi_epi32 (pairs, pairs);

    // The largest product, 255 * 256 = 65280, still fits 16 unsigned bits, so the shift has to be
    // the logical one. A channel of 200 at amount 128 gives 25600 >> 8 = 100.
    auto srcLo = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (colours, zero), amountLo), 8);
    auto srcHi = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (colours, zero), amountHi), 8);
    const auto full = _mm_set1_epi16 (256);
    // Alpha is the top 16-bit value of each pixel, and 0xff copies it over all four channels. It
    // is the alpha after scaling: 255 at amount 128 becomes 127, which keeps 129/256 of the
    // target, so a target channel of 80 adds 40.
    const auto keepLo = _mm_sub_epi16 (full, _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (srcLo, 0xff), 0xff));
    const auto keepHi = _mm_sub_epi16 (full, _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (srcHi, 0xff), 0xff));
    const auto dstLo = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (target, zero), keepLo), 8);
    const auto dstHi = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (target, zero), keepHi), 8);
    return _mm_packus_epi16 (_mm_add_epi16 (srcLo, dstLo), _mm_add_epi16 (srcHi, dstHi));
}
#endif

// `count` pixels from `first` take colours from `colourAt (x)`, each by `amount`.
template <typename ColourAt>
inline void blendRun (Pixel* line, int first, int count, int amount, ColourAt&& colourAt) noexcept
{
    // One x runs through both loops: the vector loop stops when fewer than four pixels are left
    // and the scalar loop finishes them. Neither touches a pixel at or beyond `end`.
    auto x = first;
    const auto end = first + count;
#if NIMBARA_CANVAS_SSE2
    const auto amounts = _mm_set1_epi32 (amount);
    for (; x + 4 <= end; x += 4)
    {
        // The aligned load below needs this array on a 16-byte boundary; the frame's pixels may
        // start at any column and so use unaligned loads and stores.
        alignas (16) juce::uint32 colours[4];
        for (int i = 0; i < 4; ++i)
            colours[i] = colourAt (x + i).getNativeARGB();
        auto* target = reinterpret_cast<__m128i*> (line + x);
        _mm_storeu_si128 (target, blendFour (_mm_loadu_si128 (target), _mm_load_si128 ((const __m128i*)colours), amounts));
    }
#endif
    for (; x < end; ++x)
        blendOne (line[x], colourAt (x), amount);
}

// Fills an edge table's pixels with colours from `colours.at (x)` after `colours.setY (y)`.
template <typename Colours>
struct EdgeTableFill
{
    const juce::Image::BitmapData& data;
    Colours& colours;
    Pixel* line = nullptr;

    // Has to come before the pixel and line callbacks of a row: they write through `line`, which
    // is null until the first call, and `colours` may hold values worked out for this row.
    void setEdgeTableYPos (int y) noexcept
    {
        line = reinterpret_cast<Pixel*> (data.getLinePointer (y));
        colours.setY (y);
    }
    void handleEdgeTablePixel (int x, int level) const noexcept { blendOne (line[x], colours.at (x), amountFor (level)); }
    void handleEdgeTablePixelFull (int x) const noexcept { line[x].blend (colours.at (x)); }
    void handleEdgeTableLine (int x, int width, int level) const noexcept
    {
        blendRun (line, x, width, amountFor (level), [this] (int px) { return colours.at (px); });
    }
    void handleEdgeTableLineFull (int x, int width) const noexcept
    {
        blendRun (line, x, width, 256, [this] (int px) { return colours.at (px); });
    }
};

// The same colour everywhere, so there is nothing to prepare for a row.
struct SolidColour
{
    Pixel colour;
    void setY (int) noexcept {}
    Pixel at (int) const noexcept { return colour; }
};

// A linear gradient's colour per pixel, in the framework's fixed-point steps along a line.
struct LinearColours
{
    // Works out the table index as a fixed-point number with 12 fraction bits. With last = 299 and
    // a vertical gradient from y = 10 to 110, scale is 299 * 4096 / 100 = 12247 and start is
    // 122470; row 60 gives 612350 >> 12 = entry 149, about halfway.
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
            // The slanted case projects the pixel onto the line from p1 to p2. Neither division
            // meets a zero, since the vertical and horizontal cases are already taken. `grad` is
            // multiplied by `scale` last, because the line that finds `scale` needs it unscaled.
            grad = (p2.y - p1.y) / (double)(p1.x - p2.x);
            yTerm = p1.y - p1.x / grad;
            scale = juce::roundToInt (span / (yTerm * grad - (p2.y * grad - p2.x)));
            grad *= scale;
        }
    }

    void setY (int y) noexcept
    {
        // A vertical gradient has one colour per row, looked up once here. A slanted one moves its
        // start with the row, so at() is right only after setY for that row; a horizontal one
        // keeps the constructor's start.
        if (vertical)
            linePixel = table[juce::jlimit (0, last, (y * scale - start) >> scaleBits)];
        else if (! horizontal)
            start = juce::roundToInt ((y - yTerm) * grad);
    }

    Pixel at (int x) const noexcept
    {
        // Pixels before p1 or beyond p2 are clamped to the first or last entry.
        return vertical ? linePixel : table[juce::jlimit (0, last, (x * scale - start) >> scaleBits)];
    }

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
        // With last = 299 and a radius of 100, a pixel 40 away gets 119.6 + 0.5, entry 120.
        // Testing the squared distance first saves the root outside the circle and keeps the index
        // within the table. It also covers a radius of 0, where each pixel takes the last entry
        // and indexPerDistance is not used.
        const auto dx = (float)x - cx;
        const auto d2 = dx * dx + dySquared;
        return table[d2 >= maxDistSquared ? last : (int)(std::sqrt (d2) * indexPerDistance + 0.5f)];
    }

    const Pixel* table;
    int last;
    // maxDistSquared must stay declared before indexPerDistance, which is initialised from it.
    float cx, cy, maxDistSquared, indexPerDistance, dySquared = 0.0f;
};

// `colours` is this call's own copy: setY changes it row by row, and the fill refers to it only
// until iterate returns.
template <typename Colours>
void fillWith (const juce::EdgeTable& shape, const juce::Image::BitmapData& data, Colours colours)
{
    EdgeTableFill<Colours> fill { data, colours };
    shape.iterate (fill);
}

// Coverage of a pixel by the half-plane beyond a line `distance` from its centre: a ramp one
// pixel wide.
inline float coverageBeyond (float distance) noexcept { return juce::jlimit (0.0f, 1.0f, distance + 0.5f); }

// The columns a band |(p - origin) . direction| <= reach covers on a row: its two edges move
// linearly from row to row, worked out once per line.
struct Band
{
    Band (juce::Point<float> origin, juce::Point<float> direction, float reach) noexcept
        : horizontal (std::abs (direction.x) < 1.0e-6f)
        , originY (origin.y)
        , directionY (direction.y)
        , reachAcross (reach)
    {
        // With no x part in the direction, the band's edges run along the rows and the divisions
        // below would be by zero; columns() then takes a whole row or none of it.
        if (horizontal)
            return;
        slope = -direction.y / direction.x;
        base = origin.x + origin.y * direction.y / direction.x;
        halfWidth = std::abs (reach / direction.x);
    }

    // [first, last) within [left, right) on the row whose centre is at `py`.
    juce::Range<int> columns (float py, int left, int right) const noexcept
    {
        if (horizontal)
            return std::abs ((py - originY) * directionY) <= reachAcross ? juce::Range<int> (left, right)
                                                                         : juce::Range<int>();
        // The 0.5 turns pixel centres into column numbers, and rounding outwards may add a column
        // but loses none. A centre of 20 with a half width of 2.25 gives floor (17.25) = 17 to
        // ceil (21.75) + 1 = 23, so columns 17 to 22.
        const auto centre = base + slope * py;
        return juce::Range<int> ((int)std::floor (centre - halfWidth - 0.5f), (int)std::ceil (centre + halfWidth - 0.5f) + 1)
            .getIntersectionWith ({ left, right });
    }

    bool horizontal;
    float originY, directionY, reachAcross;
    float slope = 0.0f, base = 0.0f, halfWidth = 0.0f;
};

// A butt-ended line of half thickness `half` from a to b, each pixel covered by its distance
// from the line and from the ends.
void blendFaintLine (const juce::Image::BitmapData& data, Pixel colour, juce::Point<float> a, juce::Point<float> b,
                     float half)
{
    const auto length = a.getDistanceFrom (b);
    // Written as negated comparisons so that a NaN also returns here, before the division by the
    // length.
    if (! (length > 0.0f) || ! (half > 0.0f))
        return;
    const auto along = (b - a) / length;
    const juce::Point<float> across (-along.y, along.x);
    const auto middle = (a + b) * 0.5f;
    const auto halfLength = length * 0.5f;

    // Half the size of the upright box around the slanted line, with a pixel to spare for the soft
    // edges. Clamping it to the frame below keeps the row and column numbers valid.
    const auto reachX = std::abs (across.x) * half + std::abs (along.x) * halfLength + 1.0f;
    const auto reachY = std::abs (across.y) * half + std::abs (along.y) * halfLength + 1.0f;
    const auto top = juce::jmax (0, (int)std::floor (middle.y - reachY));
    const auto bottom = juce::jmin (data.height, (int)std::ceil (middle.y + reachY));
    const auto left = juce::jmax (0, (int)std::floor (middle.x - reachX));
    const auto right = juce::jmin (data.width, (int)std::ceil (middle.x + reachX));

    // Coverage reaches 0 half a pixel beyond the line's edge; 0.75 leaves a little over for
    // rounding.
    const Band acrossBand (middle, across, half + 0.75f), alongBand (middle, along, halfLength + 0.75f);
    // Each factor is the ramp at one edge minus the ramp at the opposite edge. A line half a pixel
    // wide (half = 0.25) through a pixel's centre gives 0.75 - 0.25 = 0.5, even though it is
    // thinner than the pixel.
    const auto coverageAt = [&] (float rx, float ry) {
        const auto d = rx * across.x + ry * across.y, t = rx * along.x + ry * along.y;
        return (coverageBeyond (d + half) - coverageBeyond (d - half))
               * (coverageBeyond (t + halfLength) - coverageBeyond (t - halfLength));
    };

#if NIMBARA_CANVAS_SSE2
    const auto colours = _mm_set1_epi32 ((int)colour.getNativeARGB());
    const auto acrossX = _mm_set1_ps (across.x), alongX = _mm_set1_ps (along.x);
    // These already include the ramp's 0.5, so the far edge's d - half + 0.5 is written below as d
    // - (halfV - 1).
    const auto halfV = _mm_set1_ps (half + 0.5f), halfLengthV = _mm_set1_ps (halfLength + 0.5f);
    const auto zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f);
    const auto ramp = [&] (__m128 v) { return _mm_min_ps (one, _mm_max_ps (zero, v)); };
    const auto steps = _mm_set_ps (3.0f, 2.0f, 1.0f, 0.0f);
    const auto almostFull = _mm_set1_epi32 (255);
#endif

    for (int y = top; y < bottom; ++y)
    {
        const auto py = (float)y + 0.5f;
        // Only columns in both bands can have coverage, so a long slanted line visits a few pixels
        // a row rather than its whole box.
        const auto columns = acrossBand.columns (py, left, right).getIntersectionWith (alongBand.columns (py, left, right));
        auto* line = reinterpret_cast<Pixel*> (data.getLinePointer (y));
        const auto ry = py - middle.y;
        auto x = columns.getStart();

#if NIMBARA_CANVAS_SSE2
        const auto dRow = _mm_set1_ps (ry * across.y), tRow = _mm_set1_ps (ry * along.y);
        // The last group may run past the columns' end, though not past the frame's row. The extra
        // pixels get amount 0, which blendFour leaves as they were.
        for (; x < columns.getEnd() && x + 4 <= data.width; x += 4)
        {
            const auto rx = _mm_add_ps (_mm_set1_ps ((float)x + 0.5f - middle.x), steps);
            const auto d = _mm_add_ps (_mm_mul_ps (rx, acrossX), dRow);
            const auto t = _mm_add_ps (_mm_mul_ps (rx, alongX), tRow);
            const auto coverAcross =
                _mm_sub_ps (ramp (_mm_add_ps (d, halfV)), ramp (_mm_sub_ps (d, _mm_sub_ps (halfV, one))));
            const auto coverAlong =
                _mm_sub_ps (ramp (_mm_add_ps (t, halfLengthV)), ramp (_mm_sub_ps (t, _mm_sub_ps (halfLengthV, one))));
            auto levels = _mm_cvttps_epi32 (
                _mm_add_ps (_mm_mul_ps (_mm_mul_ps (coverAcross, coverAlong), _mm_set1_ps (255.0f)), _mm_set1_ps (0.5f)));
            // Four uncovered pixels are skipped without a write.
            if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (levels, _mm_setzero_si128())) == 0xffff)
                continue;
            // The comparison gives -1 where a level is 255, so subtracting it makes 256, as
            // amountFor does.
            levels = _mm_sub_epi32 (levels, _mm_cmpeq_epi32 (levels, almostFull)); // 255 takes the whole colour
            auto* target = reinterpret_cast<__m128i*> (line + x);
            _mm_storeu_si128 (target, blendFour (_mm_loadu_si128 (target), colours, levels));
        }
#endif
        // With SSE2 this is left only the columns too near the frame's right edge for a group of
        // four.
        for (; x < columns.getEnd(); ++x)
        {
            const auto level = (int)(coverageAt ((float)x + 0.5f - middle.x, ry) * 255.0f + 0.5f);
            blendOne (line[x], colour, amountFor (level));
        }
    }
}
} // namespace

// The root of the determinant is the transform's length scale: a uniform scale of 1.5 has
// determinant 2.25 and gives 1.5. Line thicknesses and stroke accuracy use it.
VisualizerCanvas::VisualizerCanvas (const juce::Image& frame, const juce::AffineTransform& transform)
    : pixels (frame, juce::Image::BitmapData::readWrite)
    , toDevice (transform)
    , pixelScale (std::sqrt (std::abs (transform.getDeterminant())))
{
    // Rows are cast to Pixel* and indexed by column, which holds only for ARGB pixels packed
    // without gaps.
    jassert (frame.getFormat() == juce::Image::ARGB && pixels.pixelStride == (int)sizeof (Pixel));
}

void VisualizerCanvas::setColour (juce::Colour newColour) noexcept
{
    colour = newColour;
    gradientFill = false;
}

// The points stay in the caller's coordinates; fillEdgeTable transforms them and builds the colour
// table at each fill.
void VisualizerCanvas::setGradientFill (const juce::ColourGradient& newGradient)
{
    gradient = newGradient;
    gradientFill = true;
}

// The extra pixel on each side leaves room for soft edges, and the intersection keeps the edge
// table within the frame. The blending code does no bounds checks of its own, so it relies on
// this.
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
    // Clipped as floats, so edges inside the frame keep their fractions and their partial
    // coverage.
    if (! limitsFor (device).isEmpty())
        fillEdgeTable (juce::EdgeTable (device.getIntersection ({ 0.0f, 0.0f, (float)pixels.width, (float)pixels.height })));
}

void VisualizerCanvas::drawEllipse (juce::Rectangle<float> area, float lineThickness)
{
    shapeScratch.clear();
    // A circle 20 wide with thickness 2 becomes circles of 22 and 18, with no stroke to work out.
    // Even-odd filling leaves the inner one open; the winding rule is put back afterwards because
    // the other drawing methods share shapeScratch.
    if (area.getWidth() == area.getHeight())
    {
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
    // Gradients do not take this way, as blendFaintLine blends a single colour. It works in device
    // pixels, so the ends are transformed and the thickness scaled here.
    if (! gradientFill && colour.getFloatAlpha() <= faintOpacity)
    {
        blendFaintLine (pixels, colour.getPixelARGB(), line.getStart().transformedBy (toDevice),
                        line.getEnd().transformedBy (toDevice), 0.5f * lineThickness * pixelScale);
        return;
    }
    shapeScratch.clear();
    shapeScratch.addLineSegment (line, lineThickness);
    fillPath (shapeScratch);
}

void VisualizerCanvas::drawRoundedRectangle (juce::Rectangle<float> area, float cornerSize, float lineThickness)
{
    shapeScratch.clear();
    shapeScratch.addRoundedRectangle (area, cornerSize);
    strokePath (shapeScratch, juce::PathStrokeType (lineThickness));
}

// `path` may be shapeScratch, which is why the outline goes into a scratch path of its own. The
// stroke is made before the transform, so pixelScale is passed as extra accuracy to keep curves
// smooth once enlarged.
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
        fillWith (shape, pixels, SolidColour { colour.getPixelARGB() });
        return;
    }

    // As the framework's renderer does: sampled at pixel centres, with a table of colours three
    // entries per pixel of the gradient's length.
    const auto toPixelCentres = toDevice.translated (-0.5f, -0.5f);
    // Shifted by half a pixel, so that the whole numbers x and y given to the colour classes stand
    // for pixel centres.
    const auto p1 = gradient.point1.transformedBy (toPixelCentres);
    const auto p2 = gradient.point2.transformedBy (toPixelCentres);
    // A three-colour gradient 100 pixels long gets 300 entries; at 250 pixels the 750 are cut to
    // (3 - 1) << 8 = 512. There is at least one entry, so the last index is never negative.
    const auto entries =
        juce::jlimit (1, juce::jmax (1, (gradient.getNumColours() - 1) << 8), 3 * (int)p1.getDistanceFrom (p2));
    lookupTable.resize ((size_t)entries);
    gradient.createLookupTable (lookupTable.data(), entries);

    if (gradient.isRadial)
        fillWith (shape, pixels, RadialColours (p1, p2, lookupTable.data(), entries - 1));
    else
        fillWith (shape, pixels, LinearColours (p1, p2, lookupTable.data(), entries - 1));
}

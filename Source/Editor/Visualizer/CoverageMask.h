#pragma once

#include "Editor/Visualizer/BitWords.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

// The coverage of a batch of shapes in one colour over an area of device pixels, gathered shape by
// shape and then blended into the picture once. Each pixel holds the share of the colour (at full
// opacity) that the batch gives it: a shape's coverage times the colour's alpha, combined where
// shapes overlap as the batch asks (lines as blends one over the other, a + b - a b; dots as one
// shape, covered once). So one blend gives the picture of many.
//
// A mask remembers the batch that made it (its shapes, their size, the alpha and the mapping onto
// the device), so that the same shapes drawn again in another colour of the same alpha reuse it.
class CoverageMask
{
public:
    // Empties the mask and sets it over `area` (device pixels) for a new batch. Only the groups the
    // last batch touched are cleared, and storage is kept from batch to batch: after the first
    // frames nothing is allocated.
    void start (juce::Rectangle<int> area);

    // The area, its left edge moved down to a multiple of four: groups of four pixels from there
    // line up with the device's.
    juce::Rectangle<int> getArea() const noexcept { return area; }

    // Row y's coverages, indexed by device x, valid over the area's columns and four more past its
    // right edge.
    float* row (int y) noexcept { return values.data() + (size_t)(y - area.getY()) * (size_t)stride - area.getX(); }
    const float* row (int y) const noexcept
    {
        return values.data() + (size_t)(y - area.getY()) * (size_t)stride - area.getX();
    }

    // The words of row y in which a batch marks the groups it touches: bit b of word w is the
    // group at device x area.getX() + 4 (64 w + b).
    std::uint64_t* touchedWords (int y) noexcept { return groups.data() + (size_t)(y - area.getY()) * (size_t)wordsPerRow; }
    const std::uint64_t* touchedWords (int y) const noexcept
    {
        return groups.data() + (size_t)(y - area.getY()) * (size_t)wordsPerRow;
    }
    int getWordsPerRow() const noexcept { return wordsPerRow; }
    // Floats from one row's coverages to the next's.
    int getRowStride() const noexcept { return stride; }

    // Calls f (x) for the device x of each touched group of row y, from left to right.
    template <typename Function>
    void forEachTouched (int y, Function&& f) const
    {
        const auto* words = groups.data() + (size_t)(y - area.getY()) * (size_t)wordsPerRow;
        for (int w = 0; w < wordsPerRow; ++w)
            for (auto bits = words[w]; bits != 0; bits &= bits - 1)
                f (area.getX() + 4 * (64 * w + BitWords::lowestSetBit (bits)));
    }

    // The batch a mask was made from: lines of a thickness, or dots (filled circles) of a
    // diameter, in a colour of an alpha, through a mapping onto the device.
    struct Batch
    {
        const juce::Line<float>* lines = nullptr; // lines, or else
        const juce::Point<float>* dots = nullptr; // the dots' centres
        size_t count = 0;
        float size = 0.0f, alpha = 0.0f;
        juce::AffineTransform toDevice;
    };
    bool holds (const Batch&) const noexcept;
    void remember (const Batch&);

    // Which of several masks was used last: the others are free for a new batch first.
    std::uint64_t lastUse = 0;

private:
    juce::Rectangle<int> area;
    int stride = 0, wordsPerRow = 0;
    std::vector<float> values; // zero outside the touched groups
    std::vector<std::uint64_t> groups;

    bool remembered = false, ofLines = false;
    std::vector<juce::Line<float>> lines;
    std::vector<juce::Point<float>> dots;
    float size = 0.0f, alpha = 0.0f;
    juce::AffineTransform toDevice;
};

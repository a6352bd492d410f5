#pragma once

#include <cstddef>
#include <cstdint>

// A coverage mask's blend into ARGB pixels eight at a time, on processors with AVX2 (nearly every
// x86-64 processor since 2013), chosen at run time: the modules are built for the x86-64 baseline,
// whose SSE2 takes four. The arithmetic is the four-pixel blend's, so the pixels are the same.
//
// Only the functions marked for AVX2 in its source file use it, and they call nothing but their own
// helpers and the processor's intrinsics: code shared with the rest of the module stays baseline.
class WideMaskBlend
{
public:
    // A mask's rows over a frame, as VisualizerCanvas holds them.
    struct Rows
    {
        std::uint8_t* pixels;        // the frame's first row
        std::ptrdiff_t lineStride;   // bytes from one row of the frame to the next
        int width;                   // the frame's width in pixels
        const float* values;         // the mask's coverages, its area's top left first
        std::ptrdiff_t valueStride;  // floats from one row of the mask to the next
        const std::uint64_t* groups; // the mask's touched groups, row after row
        int wordsPerRow;             // words of groups a row
        int left, top, bottom;       // the mask's area (device pixels), left a multiple of four
        std::uint32_t colour;        // native ARGB, at full opacity
    };

    // Whether this processor (and its system) runs AVX2, and tests have not turned it off.
    static bool available() noexcept;
    // Tests compare the two ways on one machine: false makes available() false.
    static void allow (bool) noexcept;

    // Blends every touched group of the rows into the frame.
    static void blend (const Rows&) noexcept;
};

#pragma once

#include <juce_graphics/juce_graphics.h>

// Pictures the tools write (check the path first with OutputFile::checkWritable).
namespace PngFile
{
// Writes through a temporary file, so a failed write never leaves half a picture behind. Throws
// std::runtime_error when the write fails.
void write (const juce::File& file, const juce::Image& image);
} // namespace PngFile

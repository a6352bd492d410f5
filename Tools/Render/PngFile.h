#pragma once

#include <juce_graphics/juce_graphics.h>

// Pictures the tools write. Both throw: UsageError for a path that cannot be written (checked
// before any work is done), std::runtime_error when the write itself fails.
namespace PngFile
{
// Refuses a path whose folder is missing or read-only, or that names a folder.
void checkWritable (const juce::File& file);

// Writes through a temporary file, so a failed write never leaves half a picture behind.
void write (const juce::File& file, const juce::Image& image);
} // namespace PngFile

#pragma once

#include <juce_core/juce_core.h>

// Files the tools write.
namespace OutputFile
{
// Checked before any work is done, so bad input writes nothing: throws UsageError for a path
// whose folder is missing or read-only, or that names a folder.
void checkWritable (const juce::File& file);
} // namespace OutputFile

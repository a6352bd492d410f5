#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Parses XML that comes from outside (host state, bank files, state documents). The framework's
// parser trusts its text to be valid UTF-8 (malformed sequences can make it read past the end)
// and can hang on a processing instruction inside an element, so such text is refused here as
// "no document".
namespace SafeXml
{
// UTF-8 text (a leading byte-order mark is skipped); text ends at the first zero byte.
std::unique_ptr<juce::XmlElement> parse (const void* data, size_t sizeInBytes);

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

// The framework's binary XML wrapper ("VC2!", 32-bit length, text, zero byte), read under the
// framework's own rules.
std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes);
} // namespace SafeXml

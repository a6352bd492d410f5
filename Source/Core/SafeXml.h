#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace SafeXml
{
// Parses XML text with the framework's parser (nullptr when it does not parse), but first refuses
// text that the parser of JUCE 7.0.5 would loop on for ever: a processing instruction ("<?...?>")
// inside the document element followed by text, such as "<a><?x?>b</a>". Any processing
// instruction after the start of the document element is refused; the declaration and other
// instructions before it are fine. The text is parsed on its own, so it cannot pull in other
// files through external entities.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
} // namespace SafeXml

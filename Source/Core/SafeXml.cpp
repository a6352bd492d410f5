/*
 * Turns bytes from memory, a file or a binary wrapper into an XML tree, or into a null pointer
 * when a check refuses them. The file and wrapper entry points only find where the text lies and
 * hand it to parse, which trims it, checks it and then calls JUCE's parser. Text has to go through
 * parse to get these checks.
 */
#include "Core/SafeXml.h"

#include <cstring>
#include <string_view>

namespace
{
// The framework's parser can loop forever on a processing instruction inside an element (found
// by fuzzing: a "<?" "?>" inside an element followed by text). Documents of ours hold none after the XML declaration.
bool hasProcessingInstructionAfterDeclaration (std::string_view text)
{
    const auto start = text.find_first_not_of (" \t\r\n");
    if (start != std::string_view::npos && text.substr (start, 5) == "<?xml")
    {
        const auto end = text.find ("?>", start + 5);
        // A declaration that never closes is refused like a stray instruction.
        if (end == std::string_view::npos)
            return true;
        text.remove_prefix (end + 2);
    }

    // A plain text search: "<?" inside a comment or CDATA section refuses the document too.
    return text.find ("<?") != std::string_view::npos;
}
} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> SafeXml::parse (const void* data, size_t sizeInBytes)
{
    // The upper limit keeps the later casts of the length to int from overflowing.
    if (data == nullptr || sizeInBytes == 0 || sizeInBytes > static_cast<size_t> (std::numeric_limits<int>::max()))
        return {};

    auto* text = static_cast<const char*> (data);
    auto length = sizeInBytes;

    if (length >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        length -= 3;
    }

    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, length)))
        length = static_cast<size_t> (zero - text);

    // The length can be zero here although the input was not: a lone byte-order mark, or text
    // starting with a zero byte.
    if (length == 0 || ! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (length))
        || hasProcessingInstructionAfterDeclaration ({ text, length }))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, static_cast<int> (length)));
}

std::unique_ptr<juce::XmlElement> SafeXml::parseFile (const juce::File& file)
{
    juce::MemoryBlock content;
    if (! file.existsAsFile() || ! file.loadFileAsData (content))
        return {};

    return parse (content.getData(), content.getSize());
}

std::unique_ptr<juce::XmlElement> SafeXml::fromBinary (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"

    // More than eight bytes guarantees that both four-byte header fields can be read and that some
    // text follows.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4));
    if (length <= 0)
        return {};

    // A stated length beyond the data is cut to what is there: 100 bytes stating 500 give 92 bytes
    // of text.
    return parse (static_cast<const char*> (data) + 8, static_cast<size_t> (juce::jmin (sizeInBytes - 8, length)));
}

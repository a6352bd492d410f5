#include "Core/SafeXml.h"

namespace
{
bool hasInstructionInsideDocumentElement (const juce::String& text)
{
    auto insideDocumentElement = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p != '<')
            continue;

        const auto next = p[1];

        if (next == '?')
        {
            if (insideDocumentElement)
                return true;
        }
        else if (next != '!')
        {
            insideDocumentElement = true;
        }
    }

    return false;
}
} // namespace

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text)
{
    if (hasInstructionInsideDocumentElement (text))
        return {};

    return juce::parseXML (text);
}

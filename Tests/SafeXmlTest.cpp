#include "Core/SafeXml.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
std::unique_ptr<juce::XmlElement> parse (const char* text) { return SafeXml::parse (text, std::strlen (text)); }
} // namespace

// The framework's parser never returns on these; the guard must refuse them without calling it.
// A regression shows as a test that does not finish.
TEST (SafeXml, RefusesInputThatHangsTheParser)
{
    for (const auto* text : { "<a><?x?>b</a>", "<a><?x?> <!-- c --> b</a>", "<a><b/><?x?>text</a>",
                              "<NimbaraBank><Preset name=\"X\"><?pi?>text</Preset></NimbaraBank>" })
        EXPECT_EQ (parse (text), nullptr) << text;
}

TEST (SafeXml, ParsesOrdinaryDocuments)
{
    for (const auto* text :
         { "<a/>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<a x=\"1\"><b/></a>\r\n", "\xef\xbb\xbf<a>text</a>" })
        EXPECT_NE (parse (text), nullptr) << text;

    EXPECT_EQ (parse ("<a><b></a>"), nullptr);
}

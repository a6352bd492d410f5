#include "Core/SafeXml.h"

#include <gtest/gtest.h>

// The framework's parser never returns on the first of these; the guard must refuse them without
// calling it. A regression shows as a test that does not finish.
TEST (SafeXml, RefusesProcessingInstructionsInsideTheDocumentElement)
{
    for (const auto* text : { "<a><?x?>b</a>", "<a><?x?> <!-- c --> b</a>", "<a><b/><?x?>text</a>",
                              "<OthezRoot><?xml version=\"1.0\" encoding=\"UTF-8<Prese\"?>\r\n\xc3\x9b" })
        EXPECT_EQ (SafeXml::parse (text), nullptr) << text;
}

TEST (SafeXml, ParsesOrdinaryDocuments)
{
    for (const auto* text : { "<a/>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<a x=\"1\"><b/></a>\r\n",
                              "<?xml version=\"1.0\"?><?style sheet?><!-- <?x?> --><a>text</a>" })
        EXPECT_NE (SafeXml::parse (text), nullptr) << text;

    EXPECT_EQ (SafeXml::parse ("<a><b></a>"), nullptr);
    EXPECT_EQ (SafeXml::parse (""), nullptr);
}

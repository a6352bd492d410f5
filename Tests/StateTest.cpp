/*
 * Saves and restores the processor's parameters through binary blobs and checks what survives.
 * Tests get a blob from the processor itself, from an edited XML copy of its parameter tree, or
 * from raw text put in the framework's wrapper, then pass it to setStateInformation. The result is
 * read back as each parameter's displayed text, as numbers through the harness, or from the tree's
 * XML. Accepted blobs must restore values, ignore unusable entries and clear the undo history,
 * while rejected ones must leave the displayed values as they were.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A value on each parameter's grid that differs from its default.
const std::pair<const char*, float> nonDefaultValues[] = {
    { "mode", 2.0f },        { "predelayMs", 55.3f },   { "decaySec", 12.35f },   { "size", 142.5f },
    { "diffusion", 12.5f },  { "lowCutHz", 87.0f },     { "highCutHz", 9995.0f }, { "damping", 99.5f },
    { "epicEngine", 81.5f }, { "modRateHz", 3.21f },    { "modDepth", 0.5f },     { "stereoWidth", 149.5f },
    { "wetDry", 64.0f },     { "inputGainDb", -11.9f }, { "outputGainDb", 7.3f }, { "bypass", 1.0f },
};

juce::MemoryBlock stateOf (NimbaraAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// A blob in the framework's wrapper around any text.
juce::MemoryBlock blobOf (const char* text)
{
    // The stored length leaves out the terminating zero, but the zero is still written after the
    // text. For "<a/>" the length field says 4 and the blob is 4 + 4 + 5 = 13 bytes.
    const auto length = std::strlen (text);
    juce::MemoryOutputStream blob;
    blob.write ("VC2!", 4);
    blob.writeInt (static_cast<int> (length));
    blob.write (text, length + 1);
    return blob.getMemoryBlock();
}

// Texts come in the processor's parameter order, so two results can be compared directly, but a
// difference too small to alter the displayed text goes unnoticed.
std::vector<juce::String> shownValues (const NimbaraAudioProcessor& processor)
{
    std::vector<juce::String> texts;
    for (auto* p : processor.getParameters())
        texts.push_back (p->getCurrentValueAsText());
    return texts;
}
} // namespace

TEST (State, BlobIsTheParameterTreeInTheBinaryXmlWrapper)
{
    NimbaraAudioProcessor processor;
    const auto blob = stateOf (processor);
    // Nine bytes are the wrapper alone: 4 of magic, 4 of length and 1 terminator. The assertion
    // ends the test here, before the reads at fixed offsets below.
    ASSERT_GT (blob.getSize(), 9u);

    const auto* bytes = static_cast<const unsigned char*> (blob.getData());
    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto xml =
        juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), static_cast<int> (length)));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    // One child per parameter, matching the 16 rows of nonDefaultValues.
    EXPECT_EQ (xml->getNumChildElements(), 16);
}

TEST (State, RoundTripRestoresEverySixteenValues)
{
    ProcessorHarness source;
    for (const auto& [id, value] : nonDefaultValues)
        source.set (id, value);

    // A separate processor, so matching values must have travelled through the blob.
    ProcessorHarness target;
    const auto blob = stateOf (source.processor);
    target.processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    EXPECT_EQ (shownValues (target.processor), shownValues (source.processor));
    // The tolerance is relative, because the values span several magnitudes: 9995 may be off by
    // about 0.01, 0.5 only by 0.0000005. It needs every value in the table to be nonzero.
    for (const auto& [id, value] : nonDefaultValues)
        EXPECT_NEAR (target.get (id), value, std::abs (value) * 1e-6f) << id;
}

TEST (State, MissingEntryLeavesThatParameterAsItWas)
{
    ProcessorHarness source;
    for (const auto& [id, value] : nonDefaultValues)
        source.set (id, value);

    auto xml = source.processor.parameters.copyState().createXml();
    auto* width = xml->getChildByAttribute ("id", "stereoWidth");
    ASSERT_NE (width, nullptr);
    // Passing true also deletes the element, so width must not be used after this.
    xml->removeChildElement (width, true);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);

    ProcessorHarness target;
    // Differs from the 149.5 set in the source, so finding 20 afterwards shows the restore left
    // this parameter alone. The two checks after it show that the rest of the blob was applied.
    target.set ("stereoWidth", 20.0f);
    target.processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    EXPECT_EQ (target.get ("stereoWidth"), 20.0f);
    EXPECT_EQ (target.get ("mode"), 2.0f);
    EXPECT_NEAR (target.get ("outputGainDb"), 7.3f, 1e-5f);
}

// Found by fuzzing too: an exponent of many digits overflowed the framework's number parser.
TEST (State, NonFiniteAndUnreadableValuesInABlobAreIgnored)
{
    ProcessorHarness h;
    h.set ("size", 42.0f);
    h.set ("decaySec", 3.0f);
    h.set ("stereoWidth", 80.0f);
    h.set ("modDepth", 30.0f);

    auto xml = h.processor.parameters.copyState().createXml();
    xml->getChildByAttribute ("id", "size")->setAttribute ("value", "nan");
    xml->getChildByAttribute ("id", "decaySec")->setAttribute ("value", "inf");
    xml->getChildByAttribute ("id", "stereoWidth")->setAttribute ("value", "1e555555555555");
    xml->getChildByAttribute ("id", "modDepth")->setAttribute ("value", "2E-0000000000007555555555");
    // The one readable change. Its arrival as 12 proves the blob was accepted as a whole, so the
    // four values above were refused one by one.
    xml->getChildByAttribute ("id", "wetDry")->setAttribute ("value", "12");
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);

    h.processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_EQ (h.get ("size"), 42.0f);
    EXPECT_EQ (h.get ("decaySec"), 3.0f);
    EXPECT_EQ (h.get ("stereoWidth"), 80.0f);
    EXPECT_EQ (h.get ("modDepth"), 30.0f);
    EXPECT_EQ (h.get ("wetDry"), 12.0f);
}

TEST (State, AcceptedStateSurvivesTheNextSaveAndRestore)
{
    // Found by fuzzing: an attribute named twice was read as its first and saved as its last.
    const juce::String xml = R"(<?xml version="1.0" encoding="UTF-8"?>
        <Parameters><PARAM id="modRateHz" value="0.4" value="10.0"/><PARAM id="size" value="50"/></Parameters>)";
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), blob);

    ProcessorHarness h;
    h.processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    const auto restored = shownValues (h.processor);
    EXPECT_NEAR (h.get ("modRateHz"), 0.4f, 1e-6f);

    const auto saved = stateOf (h.processor);
    // Had the save written the second attribute, this restore would move the rate from 0.4 to 10
    // and the displayed texts would differ.
    h.processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (shownValues (h.processor), restored);
}

TEST (State, RestoredStateIsSavedUnderTheTreesOwnNames)
{
    // Found by fuzzing: a root tag that parses once but not twice made the next save unreadable.
    ProcessorHarness h;
    // Both temporary blobs live until the call ends, so the data pointer stays valid throughout.
    // The size comes from a second blob built from the same text.
    h.processor.setStateInformation (
        blobOf (R"(<Whatever x="1"><Entry id="size" value="42"/><Junk/></Whatever>)").getData(),
        static_cast<int> (blobOf (R"(<Whatever x="1"><Entry id="size" value="42"/><Junk/></Whatever>)").getSize()));
    // The entry is matched by its id, even though its tag is Entry and the root is Whatever.
    EXPECT_EQ (h.get ("size"), 42.0f);

    const auto xml = h.processor.parameters.copyState().createXml();
    EXPECT_EQ (xml->getTagName(), "Parameters");
    EXPECT_EQ (xml->getNumAttributes(), 0);
    // Junk has gone, and the parameters the blob never mentioned have entries again.
    EXPECT_EQ (xml->getNumChildElements(), 16);
    for (const auto* child : xml->getChildIterator())
        EXPECT_EQ (child->getTagName(), "PARAM");
}

TEST (State, BadBlobsChangeNothing)
{
    ProcessorHarness h;
    for (const auto& [id, value] : nonDefaultValues)
        h.set (id, value);
    const auto before = shownValues (h.processor);

    NimbaraAudioProcessor defaults;
    // Holds default values while h holds others, so a damaged copy that was wrongly applied would
    // show up as a change.
    const auto good = stateOf (defaults);
    // Each call damages its own copy, so the cases stay independent and good stays intact.
    auto variant = [&good] (auto&& damage) {
        auto copy = good;
        damage (static_cast<unsigned char*> (copy.getData()));
        return copy;
    };

    // The 8-byte case ends right after the header. Byte 7 is the highest byte of the little-endian
    // length, so setting its top bit makes the length negative as a signed int.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock {} },
        { "8 bytes", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", variant ([] (unsigned char* b) { b[0] = 'X'; }) },
        { "zero length", variant ([] (unsigned char* b) { b[4] = b[5] = b[6] = b[7] = 0; }) },
        { "length top bit", variant ([] (unsigned char* b) { b[7] |= 0x80; }) },
        { "not xml", variant ([] (unsigned char* b) {
              // The text starts at offset 8, after magic and length, so this overwrites its first
              // two characters while the wrapper stays valid.
              b[8] = '#';
              b[9] = '#';
          }) },
        // Found by fuzzing: a lead byte at the end of the text made the XML parser read past it.
        { "malformed utf-8", blobOf ("<Parameters a=\"\xf4") },
        { "processing instruction", blobOf ("<?"
                                            "?><P><?"
                                            "?>!") }, // hung the parser
    };

    // All cases run on the same processor without a reset, so once one changes a value, later
    // cases can fail as well; look at the first name reported.
    for (const auto& [name, blob] : cases)
    {
        h.processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        EXPECT_EQ (shownValues (h.processor), before) << name;
    }
}

TEST (State, RestoreEmptiesTheUndoHistory)
{
    ProcessorHarness h;
    h.processor.undoManager.beginNewTransaction();
    h.set ("size", 50.0f);
    h.processor.parameters.copyState(); // the tree records the change, as its timer would
    // Without an undoable step here, the check for an empty history below would pass without
    // proving anything.
    ASSERT_TRUE (h.processor.undoManager.canUndo());

    // The blob holds the processor's own current values, so the history must be emptied even when
    // the restore changes no parameter.
    const auto blob = stateOf (h.processor);
    h.processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_FALSE (h.processor.undoManager.canUndo());
    EXPECT_FALSE (h.processor.undoManager.canRedo());
}

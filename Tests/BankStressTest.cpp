// Bank files under pressure: instances sharing one folder, writes cut off at any byte, and banks
// far larger than anyone keeps.
#include "Core/NimbaraAudioProcessor.h"
#include "Core/SafeXml.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

#if JUCE_LINUX
    #include <sys/wait.h>
    #include <unistd.h>
#endif

namespace
{
class BankStressTest : public testing::Test
{
protected:
    ~BankStressTest() override { root.deleteRecursively(); }

    // Every file in the folder is a whole, readable bank and nothing else lies there.
    void expectOnlyWholeBanks() const
    {
        for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        {
            EXPECT_TRUE (file.hasFileExtension (".nmbk")) << file.getFileName();
            const auto xml = SafeXml::parseFile (file);
            EXPECT_TRUE (xml != nullptr && xml->hasTagName ("NimbaraBank")) << file.getFileName();
        }
    }

    // A unique name: ctest runs these tests side by side in separate processes.
    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("nimbara-bank-stress-" + juce::Uuid().toString());
    const juce::File folder = root.getChildFile ("banks");
};

double millisecondsFor (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST_F (BankStressTest, TwoInstancesSharingAFolderTakeTurns)
{
    NimbaraAudioProcessor first, second;
    BankManager a (first.parameters, folder), b (second.parameters, folder);
    juce::Random random (11);

    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE (round);
        auto& actor = round % 2 == 0 ? a : b;
        auto& other = round % 2 == 0 ? b : a;
        auto& processor = round % 2 == 0 ? first : second;
        processor.getParameters()[3]->setValueNotifyingHost (random.nextFloat());

        const auto bank = "Shared " + juce::String (round % 3);
        const auto preset = "Preset " + juce::String (round % 5);
        ASSERT_TRUE (actor.savePreset (bank, preset));

        // The other instance reads the file system, not a cache: it sees the save at once.
        EXPECT_TRUE (other.getPresetNames (bank).contains (preset));
        EXPECT_TRUE (other.loadPreset (bank, preset));

        switch (round % 4)
        {
            case 1:
                actor.renameBank (bank, bank + " renamed");
                EXPECT_TRUE (other.getPresetNames (bank + " renamed").contains (preset));
                break;
            case 2:
                EXPECT_TRUE (other.exportBank (bank, root.getChildFile ("export.nmbk")));
                actor.deleteBank (bank);
                EXPECT_TRUE (other.getPresetNames (bank).isEmpty());
                EXPECT_TRUE (other.importBank (root.getChildFile ("export.nmbk")));
                EXPECT_TRUE (actor.getPresetNames ("export").contains (preset));
                break;
            case 3:
                other.deleteBank (bank + " renamed");
                break;
            default:
                break;
        }

        expectOnlyWholeBanks();
    }

    a.refreshBankList();
    b.refreshBankList();
    EXPECT_EQ (a.getBankNames().size(), b.getBankNames().size());
}

#if JUCE_LINUX
// Two processes save into one bank at the same moment, each its own presets. Without a lock
// between them, one reads the bank, the other writes, and the first writes back a bank without
// the other's preset.
TEST_F (BankStressTest, TwoProcessesSavingIntoOneBankAtOnceLoseNoPreset)
{
    NimbaraAudioProcessor processor;
    BankManager banks (processor.parameters, folder);
    constexpr int presetsEach = 40;

    const auto saveAll = [&] (const juce::String& prefix) {
        auto failures = 0;
        for (int i = 0; i < presetsEach; ++i)
            failures += banks.savePreset ("Shared", prefix + juce::String (i)) ? 0 : 1;
        return failures;
    };

    const auto child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
        _exit (saveAll ("Child ") == 0 ? 0 : 1);

    EXPECT_EQ (saveAll ("Parent "), 0);
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

    const auto names = banks.getPresetNames ("Shared");
    for (int i = 0; i < presetsEach; ++i)
    {
        EXPECT_TRUE (names.contains ("Parent " + juce::String (i))) << i;
        EXPECT_TRUE (names.contains ("Child " + juce::String (i))) << i;
    }
    expectOnlyWholeBanks();
}

TEST_F (BankStressTest, ASaveCutOffAtAnyByteLeavesTheOldBankWhole)
{
    NimbaraAudioProcessor processor;
    BankManager banks (processor.parameters, folder);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE (banks.savePreset ("Big", "Preset " + juce::String (i)));

    const auto file = banks.getBankFile ("Big");
    const auto before = file.loadFileAsString();
    const auto size = static_cast<int> (before.getNumBytesAsUTF8());

    // A failed write at every 97th byte of the new document, and just short of its end.
    for (auto limit = 0; limit < size + 400; limit += limit + 97 < size + 400 ? 97 : 1)
    {
        SCOPED_TRACE (limit);
        {
            const FileSizeLimit cut (static_cast<rlim_t> (limit));
            EXPECT_FALSE (banks.savePreset ("Big", "One more"));
        }
        ASSERT_EQ (file.loadFileAsString(), before);
        expectOnlyWholeBanks();
        if (limit + 97 >= size + 400)
            break;
    }
}
#endif

TEST_F (BankStressTest, AHugeBankStaysUsable)
{
    NimbaraAudioProcessor processor;
    BankManager banks (processor.parameters, folder);

    // 5000 presets, about 5 MB: far beyond any real bank.
    const auto presetXml =
        processor.parameters.copyState().createXml()->toString (juce::XmlElement::TextFormat().singleLine());
    const auto state = presetXml.fromFirstOccurrenceOf ("?>", false, false);
    juce::MemoryOutputStream text;
    text << "<NimbaraBank name=\"Huge\">";
    for (int i = 0; i < 5000; ++i)
        text << "<Preset name=\"Preset " << i << "\">" << state << "</Preset>";
    text << "</NimbaraBank>";
    ASSERT_TRUE (banks.getBankFile ("Huge").replaceWithData (text.getData(), text.getDataSize()));

    juce::StringArray names;
    const auto listMs = millisecondsFor ([&] { names = banks.getPresetNames ("Huge"); });
    const auto loadMs = millisecondsFor ([&] { EXPECT_TRUE (banks.loadPreset ("Huge", "Preset 4999")); });
    const auto saveMs = millisecondsFor ([&] { EXPECT_TRUE (banks.savePreset ("Huge", "Preset 0")); });

    EXPECT_EQ (names.size(), 5000);
    EXPECT_EQ (banks.getPresetNames ("Huge")[4999], "Preset 0");
    std::cout << "5000-preset bank (" << banks.getBankFile ("Huge").getSize() / 1024 << " KiB): list " << listMs
              << " ms, load " << loadMs << " ms, save " << saveMs << " ms\n";
}

// A file beyond any real bank is not read whole on the message thread, nor copied in.
TEST_F (BankStressTest, FilesAboveTheBankSizeCapAreNeitherReadNorImported)
{
    NimbaraAudioProcessor processor;
    BankManager banks (processor.parameters, folder);
    ASSERT_TRUE (banks.savePreset ("Padded", "Only"));

    // The same bank, made larger than the cap by a comment.
    const auto file = banks.getBankFile ("Padded");
    const auto bank = file.loadFileAsString();
    const auto padded =
        bank.replace ("</NimbaraBank>", "<!--" + juce::String::repeatedString ("x", 17 * 1024 * 1024) + "--></NimbaraBank>");
    ASSERT_GT (padded.getNumBytesAsUTF8(), static_cast<size_t> (BankManager::maxBankFileBytes));

    const auto outside = root.getChildFile ("Outside.nmbk");
    ASSERT_TRUE (outside.replaceWithText (padded));
    ASSERT_TRUE (file.replaceWithText (padded));

    EXPECT_TRUE (banks.getPresetNames ("Padded").isEmpty());
    EXPECT_FALSE (banks.loadPreset ("Padded", "Only"));
    EXPECT_FALSE (banks.importBank (outside));
    EXPECT_FALSE (folder.getChildFile ("Outside.nmbk").exists());
}

/*
 * Runs BankManager against real files in a throwaway folder tree and checks both what its methods
 * return and what is on disk afterwards. The fixture owns a processor, whose parameter tree the
 * presets are loaded into and saved from, and builds the bank manager at the first call of
 * banks(), so a test can put files in place before the constructor writes the default banks and
 * scans the folder. Typical tests write a file or set parameter values, call one operation, then
 * compare file bytes, folder listings or parameter values. Tests that need a second or a
 * differently placed manager build their own on the same parameter tree.
 */
#include "Core/NimbaraAudioProcessor.h"
#include "Core/ParameterIds.h"
#include "Presets/BankManager.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// The exact bytes "Factory.nmbk" must have (line ends become CR LF below).
const char* const expectedFactoryBank = R"(<?xml version="1.0" encoding="UTF-8"?>

<NimbaraBank name="Factory">
  <Preset name="Init Space">
    <Parameters>
      <PARAM id="bypass" value="0.0"/>
      <PARAM id="damping" value="0.0"/>
      <PARAM id="decaySec" value="5.0"/>
      <PARAM id="diffusion" value="0.0"/>
      <PARAM id="epicEngine" value="0.0"/>
      <PARAM id="highCutHz" value="20000.0"/>
      <PARAM id="inputGainDb" value="0.0"/>
      <PARAM id="lowCutHz" value="20.0"/>
      <PARAM id="modDepth" value="0.0"/>
      <PARAM id="modRateHz" value="0.4999999701976776"/>
      <PARAM id="mode" value="1.0"/>
      <PARAM id="outputGainDb" value="0.0"/>
      <PARAM id="predelayMs" value="0.0"/>
      <PARAM id="size" value="100.0"/>
      <PARAM id="stereoWidth" value="50.0"/>
      <PARAM id="wetDry" value="30.0"/>
    </Parameters>
  </Preset>
  <Preset name="Ethereal Cathedral">
    <Parameters>
      <PARAM id="bypass" value="0.0"/>
      <PARAM id="damping" value="40.0"/>
      <PARAM id="decaySec" value="7.5"/>
      <PARAM id="diffusion" value="88.0"/>
      <PARAM id="epicEngine" value="48.0"/>
      <PARAM id="highCutHz" value="9500.0"/>
      <PARAM id="inputGainDb" value="0.0"/>
      <PARAM id="lowCutHz" value="80.0"/>
      <PARAM id="modDepth" value="32.0"/>
      <PARAM id="modRateHz" value="0.75"/>
      <PARAM id="mode" value="1.0"/>
      <PARAM id="outputGainDb" value="-1.199999809265137"/>
      <PARAM id="predelayMs" value="35.0"/>
      <PARAM id="size" value="120.0"/>
      <PARAM id="stereoWidth" value="135.0"/>
      <PARAM id="wetDry" value="42.0"/>
    </Parameters>
  </Preset>
  <Preset name="Deep Nebula Cave">
    <Parameters>
      <PARAM id="bypass" value="0.0"/>
      <PARAM id="damping" value="15.0"/>
      <PARAM id="decaySec" value="20.0"/>
      <PARAM id="diffusion" value="45.0"/>
      <PARAM id="epicEngine" value="82.0"/>
      <PARAM id="highCutHz" value="6000.0"/>
      <PARAM id="inputGainDb" value="0.0"/>
      <PARAM id="lowCutHz" value="55.0"/>
      <PARAM id="modDepth" value="65.0"/>
      <PARAM id="modRateHz" value="1.149999976158142"/>
      <PARAM id="mode" value="2.0"/>
      <PARAM id="outputGainDb" value="-2.0"/>
      <PARAM id="predelayMs" value="55.0"/>
      <PARAM id="size" value="150.0"/>
      <PARAM id="stereoWidth" value="140.0"/>
      <PARAM id="wetDry" value="50.0"/>
    </Parameters>
  </Preset>
  <Preset name="Vocal Plate Room">
    <Parameters>
      <PARAM id="bypass" value="0.0"/>
      <PARAM id="damping" value="55.0"/>
      <PARAM id="decaySec" value="2.400000095367432"/>
      <PARAM id="diffusion" value="95.0"/>
      <PARAM id="epicEngine" value="12.0"/>
      <PARAM id="highCutHz" value="16000.0"/>
      <PARAM id="inputGainDb" value="0.0"/>
      <PARAM id="lowCutHz" value="160.0"/>
      <PARAM id="modDepth" value="18.0"/>
      <PARAM id="modRateHz" value="0.3499999940395355"/>
      <PARAM id="mode" value="0.0"/>
      <PARAM id="outputGainDb" value="0.0"/>
      <PARAM id="predelayMs" value="15.0"/>
      <PARAM id="size" value="70.0"/>
      <PARAM id="stereoWidth" value="110.0"/>
      <PARAM id="wetDry" value="24.0"/>
    </Parameters>
  </Preset>
  <Preset name="Shimmering Portal">
    <Parameters>
      <PARAM id="bypass" value="0.0"/>
      <PARAM id="damping" value="22.0"/>
      <PARAM id="decaySec" value="13.5"/>
      <PARAM id="diffusion" value="90.0"/>
      <PARAM id="epicEngine" value="100.0"/>
      <PARAM id="highCutHz" value="11500.0"/>
      <PARAM id="inputGainDb" value="0.0"/>
      <PARAM id="lowCutHz" value="110.0"/>
      <PARAM id="modDepth" value="50.0"/>
      <PARAM id="modRateHz" value="1.450000047683716"/>
      <PARAM id="mode" value="1.0"/>
      <PARAM id="outputGainDb" value="-1.5"/>
      <PARAM id="predelayMs" value="25.0"/>
      <PARAM id="size" value="125.0"/>
      <PARAM id="stereoWidth" value="150.0"/>
      <PARAM id="wetDry" value="48.0"/>
    </Parameters>
  </Preset>
</NimbaraBank>
)";

// In the order of the factory table, which is also file order; the tests compare against it
// unsorted, so a changed order fails too.
const juce::StringArray factoryPresetNames { "Init Space", "Ethereal Cathedral", "Deep Nebula Cave", "Vocal Plate Room",
                                             "Shimmering Portal" };

// The result of the load is ignored: a file that cannot be read gives an empty string, which then
// differs from the expected bytes. Line ends stay as they are in the file.
juce::String fileBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data.toString();
}

// Every file and folder name under `folder`, sorted, for "nothing else was touched" checks.
juce::StringArray listing (const juce::File& folder)
{
    juce::StringArray names;

    // Goes into subfolders and does not leave out hidden entries, so a temporary file left behind,
    // whose name starts with a dot, would show up in the list.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (folder));

    // Sorted with regard to letter case, so "User" comes before "user". Expected lists in the
    // tests have to be written in that order.
    names.sort (false);
    return names;
}

// Bank names come in folder-listing order, which differs between file systems, so tests sort a
// copy before comparing.
juce::StringArray sorted (juce::StringArray names)
{
    names.sort (false);
    return names;
}

// A processor supplies the parameter tree; each test points its own bank manager at a fresh folder.
class BankManagerTest : public testing::Test
{
protected:
    // Everything a test creates through `folder` or `outside` lies below `root`, so this one call
    // cleans up, also after an ASSERT has ended the test early.
    ~BankManagerTest() override { root.deleteRecursively(); }

    // The first call constructs the manager, which creates the folder, writes missing default
    // banks and scans. Later calls return the same object without a rescan, so a file added behind
    // its back stays out of the list until an operation or refreshBankList() rescans.
    BankManager& banks()
    {
        if (manager == nullptr)
            manager = std::make_unique<BankManager> (processor.parameters, folder);

        return *manager;
    }

    // The id must be one the processor has, because the pointer is dereferenced without a check.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.parameters.getParameter (id); }

    // Takes the value in the parameter's own unit and normalises it first, since the host
    // interface works in 0 to 1.
    void setValue (const char* id, float realValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (realValue));
    }

    // The value in real units, as opposed to the normalised one that getValue() returns.
    float value (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // Creates the parent folder first, so it also works before banks() has made the bank folder.
    // It does not touch the manager's list.
    juce::File writeFile (const juce::String& name, const juce::String& text) const
    {
        const auto file = folder.getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    // Picks a random free name but creates nothing, which the first-construction test relies on.
    // Declared before `folder` and `outside`, because their initialisers use it.
    const juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile (
                                    "nimbara-banks-" + juce::String::toHexString (juce::Random().nextInt64()), "", false) };
    // Two levels below `root`, so the manager has to create missing parents as well, and a name
    // with "../" would land in "Orlith", still inside the test's tree.
    const juce::File folder { root.getChildFile ("Orlith").getChildFile ("Banks") };
    // Not created here; a test that needs it creates it.
    const juce::File outside { root.getChildFile ("Outside") };
    // Declared before `manager`, so it is destroyed after it: the manager holds a reference to the
    // processor's parameter tree.
    NimbaraAudioProcessor processor;
    std::unique_ptr<BankManager> manager;
};

//==============================================================================
TEST_F (BankManagerTest, FirstConstructionCreatesFolderFactoryAndUserBanks)
{
    // Shows that neither the fixture nor the processor's own bank manager has touched this tree,
    // so what follows is the work of banks().
    ASSERT_FALSE (root.exists());

    EXPECT_TRUE (banks().getBankFolder().isDirectory());
    EXPECT_EQ (sorted (banks().getBankNames()), (juce::StringArray { "Factory", "User" }));
    EXPECT_EQ (banks().getPresetNames ("Factory"), factoryPresetNames);
    EXPECT_TRUE (banks().getPresetNames ("User").isEmpty());
}

TEST_F (BankManagerTest, DefaultBanksAreWrittenByteForByte)
{
    // Called for its constructor, which writes both files.
    banks();

    // The raw string has plain LF line ends while the XML writer ends lines with CR LF, hence the
    // replacement. The odd digits are expected: 0.5 Hz passes through the parameter's skewed range
    // and ends as the float 0.4999999701976776, the same text a later save would write.
    EXPECT_EQ (fileBytes (folder.getChildFile ("Factory.nmbk")), juce::String (expectedFactoryBank).replace ("\n", "\r\n"));
    EXPECT_EQ (fileBytes (folder.getChildFile ("User.nmbk")),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<NimbaraBank name=\"User\"/>\r\n");
}

TEST_F (BankManagerTest, ConstructionLeavesExistingFilesAlone)
{
    // Cut off inside a tag, so it cannot parse. The constructor asks whether the file exists, not
    // whether it can be read, and so must leave it alone.
    const auto damaged = writeFile ("Factory.nmbk", "<NimbaraBank name=\"Factory\"><Preset name=");
    // The name in the file differs from the file name; the bank is still found as "User", because
    // the file name decides.
    const auto user = writeFile ("User.nmbk", "<NimbaraBank name=\"Mine\"><Preset name=\"Kept\"/></NimbaraBank>");

    banks();

    EXPECT_EQ (fileBytes (damaged), "<NimbaraBank name=\"Factory\"><Preset name=");
    EXPECT_EQ (fileBytes (user), "<NimbaraBank name=\"Mine\"><Preset name=\"Kept\"/></NimbaraBank>");
    // A file that does not parse reads as a bank without presets rather than as an error.
    EXPECT_TRUE (banks().getPresetNames ("Factory").isEmpty());
    EXPECT_EQ (banks().getPresetNames ("User"), juce::StringArray { "Kept" });
}

// Uses the processor's own bank manager, built without a folder argument, instead of the
// fixture's.
TEST_F (BankManagerTest, PluginUsesTheUserFolderUnderTheTestHome)
{
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Orlith/Kestrune Series/Nimbara");

    EXPECT_EQ (BankManager::getDefaultBankFolder(), expected);
    EXPECT_EQ (processor.bankManager.getBankFolder(), expected);

    // The test runner moves HOME into a temporary folder; the real one must stay untouched.
    EXPECT_TRUE (expected.isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));
    // Written when the fixture's processor was constructed, as this test never calls banks().
    EXPECT_TRUE (expected.getChildFile ("Factory.nmbk").existsAsFile());
}

TEST_F (BankManagerTest, UnwritableFolderMakesSavingFailWithoutStrayFiles)
{
    // The bank folder path runs through a regular file, so nothing can be created in it.
    const auto blocker = root.getChildFile ("blocker");
    // The fixture only chose the name of `root`, so it has to exist before a file can be written
    // into it.
    root.createDirectory();
    blocker.replaceWithText ("plain file");

    // Built here because banks() is tied to `folder`. The constructor ignores that it can create
    // neither the folder nor the default banks; the failure surfaces in the saves below.
    BankManager blocked (processor.parameters, blocker.getChildFile ("Banks"));

    EXPECT_TRUE (blocked.getBankNames().isEmpty());
    // Both names are valid, so the save gets as far as opening its temporary file and fails there,
    // for a default bank as for a new one.
    EXPECT_FALSE (blocked.savePreset ("User", "P"));
    EXPECT_FALSE (blocked.savePreset ("New", "P"));
    EXPECT_EQ (listing (root), juce::StringArray { "blocker" });
    EXPECT_EQ (fileBytes (blocker), "plain file");
}

//==============================================================================
TEST_F (BankManagerTest, FactoryPresetsLoadTheirTableValues)
{
    // The presets are loaded one after another over the same tree, so a parameter that a load
    // skipped would keep the previous preset's value and fail where the two differ.
    for (const auto& preset : BankManager::factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        ASSERT_TRUE (banks().loadPreset ("Factory", preset.name));

        for (size_t i = 0; i < static_cast<size_t> (ParameterIds::count); ++i)
        {
            const auto id = ParameterIds::all[i];
            // The tolerance is relative, with a floor for small values: 20000 Hz may be off by
            // 0.2, while 0.5 Hz may be off by 0.00001. It absorbs the rounding of the trip through
            // 0 to 1.
            EXPECT_NEAR (value (id), preset.values[i], 1.0e-5f * std::max (1.0f, std::abs (preset.values[i]))) << id;
        }
    }

    ASSERT_TRUE (banks().loadPreset ("Factory", "Deep Nebula Cave"));
    // The table stores the mode as an index; its text shows that 2 selects "Cave" and, below, that
    // 0 selects "Room".
    EXPECT_EQ (parameter (ParameterIds::mode).getCurrentValueAsText(), "Cave");
    EXPECT_EQ (value (ParameterIds::highCutHz), 6000.0f);
    EXPECT_EQ (value (ParameterIds::outputGainDb), -2.0f);

    ASSERT_TRUE (banks().loadPreset ("Factory", "Vocal Plate Room"));
    EXPECT_EQ (parameter (ParameterIds::mode).getCurrentValueAsText(), "Room");
}

// Guards the promise behind valueAfterLoading(): the factory file already holds the values that
// loading and saving would produce, so a copy of a factory preset is identical to its source.
TEST_F (BankManagerTest, SavingALoadedFactoryPresetWritesTheFactoryState)
{
    banks();
    // Parsed once and kept in memory. The saves below go to a bank called "Copies", so the factory
    // file does not change during the loop.
    const auto written = juce::parseXML (folder.getChildFile ("Factory.nmbk"));
    ASSERT_NE (written, nullptr);

    for (const auto* preset : written->getChildIterator())
    {
        const auto name = preset->getStringAttribute ("name");
        SCOPED_TRACE (name);

        ASSERT_TRUE (banks().loadPreset ("Factory", name));
        ASSERT_TRUE (banks().savePreset ("Copies", name));

        const auto copies = juce::parseXML (folder.getChildFile ("Copies.nmbk"));
        ASSERT_NE (copies, nullptr);
        // A save appends its preset, so the last child is the one just written, while the earlier
        // copies stand before it.
        const auto* saved = copies->getChildElement (copies->getNumChildElements() - 1)->getChildByName ("Parameters");
        ASSERT_NE (saved, nullptr);
        // With false as second argument the attribute order must match too. Values are compared as
        // text, so a difference of a single float step fails.
        EXPECT_TRUE (saved->isEquivalentTo (preset->getChildByName ("Parameters"), false))
            << saved->toString() << preset->getChildByName ("Parameters")->toString();
    }
}

//==============================================================================
// A bank written by hand: other letter case, foreign elements, a preset without a name, one
// without a state element and three of one name, the first of them without a state element.
const char* const handWrittenBank = R"(<?xml version="1.0"?>
<nimbarabank name="Hand">
  <Note first="aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" second="b"/>
  <preset name="Lower"><Other/><parameters><PARAM id="wetDry" value="77.0"/></parameters></preset>
  <Preset><Parameters><PARAM id="wetDry" value="11.0"/></Parameters></Preset>
  <Preset name="NoState"><Other/></Preset>
  <Preset name="Twin"><Other/></Preset>
  <Preset name="Twin"><Parameters><PARAM id="wetDry" value="22.0"/></Parameters></Preset>
  <Preset name="Twin"><Parameters><PARAM id="wetDry" value="33.0"/></Parameters></Preset>
</nimbarabank>
)";

TEST_F (BankManagerTest, ReadingFollowsTheBankRules)
{
    writeFile ("Hand.nmbk", handWrittenBank);

    // Each preset element gives one entry in file order, so an empty name and repeated names stay
    // in the list. "Note" is no preset and is left out.
    EXPECT_EQ (banks().getPresetNames ("Hand"), (juce::StringArray { "Lower", "", "NoState", "Twin", "Twin", "Twin" }));

    // One load attempt: the preset asked for, whether it should succeed, and the wetDry value
    // expected afterwards.
    struct Case
    {
        const char* preset;
        bool loads;
        float wetDry;
    };

    // wetDry starts at its default of 30 and keeps the last loaded value.
    const Case cases[] = {
        { "Lower", true, 77.0f },    // tags in any letter case
        { "", true, 11.0f },         // a preset without a name
        { "NoState", false, 11.0f }, // a preset without a state element
        { "Twin", true, 22.0f },     // the first one of that name that has a state element
        { "twin", false, 22.0f },    // names are case-sensitive
        { "Missing", false, 22.0f },
    };

    // The order of the rows matters, as they share one parameter tree. A refused load must leave
    // the value of the row before it: "NoState" expects the 11 that the nameless preset set.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        EXPECT_EQ (banks().loadPreset ("Hand", c.preset), c.loads);
        EXPECT_EQ (value (ParameterIds::wetDry), c.wetDry);
    }
}

TEST_F (BankManagerTest, APartialPresetKeepsTheOtherValuesThroughTheNextSave)
{
    // The root has no name attribute and the preset names a single parameter; neither keeps the
    // bank from being read.
    writeFile ("Part.nmbk", R"(<NimbaraBank><Preset name="Mix only"><Parameters>
                                 <PARAM id="wetDry" value="77.0"/></Parameters></Preset></NimbaraBank>)");
    // Must differ from the default of 100, or a load that reset unnamed parameters to their
    // defaults would go unnoticed.
    setValue (ParameterIds::size, 42.0f);

    ASSERT_TRUE (banks().loadPreset ("Part", "Mix only"));
    EXPECT_EQ (value (ParameterIds::size), 42.0f);

    // Every parameter, loaded or kept, must be in what the next save writes.
    ASSERT_TRUE (banks().savePreset ("Part", "Whole"));
    // Both values are moved away after the save, so the 42 and 77 checked below can only come from
    // the file.
    setValue (ParameterIds::size, 100.0f);
    setValue (ParameterIds::wetDry, 30.0f);

    ASSERT_TRUE (banks().loadPreset ("Part", "Whole"));
    EXPECT_EQ (value (ParameterIds::size), 42.0f);
    EXPECT_EQ (value (ParameterIds::wetDry), 77.0f);

    // The tree must still have one entry for each parameter after loading a preset that named just
    // one.
    const auto state = processor.parameters.copyState();
    EXPECT_EQ (state.getNumChildren(), ParameterIds::count);

    for (const auto& entry : state)
        EXPECT_TRUE (entry.hasProperty ("value")) << entry.getProperty ("id").toString();
}

TEST_F (BankManagerTest, ValuesThatAreNotFiniteNumbersAreIgnored)
{
    // Each entry takes another route to a value that is not finite: 1e400, for instance, is too
    // large for a double and overflows to infinity. stereoWidth appears twice, first valid and
    // then not, and modDepth has no value at all.
    writeFile ("Odd.nmbk", R"(<NimbaraBank><Preset name="P"><Parameters>
                                <PARAM id="wetDry" value="nan"/><PARAM id="size" value="inf"/>
                                <PARAM id="damping" value="1e400"/><PARAM id="diffusion" value="-inf"/>
                                <PARAM id="stereoWidth" value="80.0"/><PARAM id="stereoWidth" value="nan"/>
                                <PARAM id="modDepth"/>
                                </Parameters></Preset></NimbaraBank>)");

    // 50 differs from modDepth's default of 12, so a value that was kept can be told from one that
    // was reset.
    for (const auto* id : { ParameterIds::wetDry, ParameterIds::size, ParameterIds::damping, ParameterIds::diffusion,
                            ParameterIds::stereoWidth, ParameterIds::modDepth })
        setValue (id, 50.0f);

    // Unusable values do not make the load fail; the entries around them are still applied.
    ASSERT_TRUE (banks().loadPreset ("Odd", "P"));

    struct Expected
    {
        const char* id;
        float value;
    };

    // An entry without a value gives the default.
    for (const auto& e : { Expected { ParameterIds::wetDry, 50.0f }, Expected { ParameterIds::size, 50.0f },
                           Expected { ParameterIds::damping, 50.0f }, Expected { ParameterIds::diffusion, 50.0f },
                           Expected { ParameterIds::stereoWidth, 80.0f }, Expected { ParameterIds::modDepth, 12.0f } })
    {
        // For stereoWidth, 80 shows that the later "nan" entry neither undoes nor replaces the
        // valid one before it.
        EXPECT_EQ (value (e.id), e.value) << e.id;
        // Checks the normalised value as well, which is held by the parameter itself.
        EXPECT_TRUE (std::isfinite (parameter (e.id).getValue())) << e.id;
    }
}

TEST_F (BankManagerTest, SavingKeepsForeignElementsAndReplacesTheFirstOfAName)
{
    writeFile ("Hand.nmbk", handWrittenBank);
    // Unlike the 22 and 33 stored in the file, so the new preset cannot be mistaken for an old
    // "Twin".
    setValue (ParameterIds::wetDry, 55.0f);

    ASSERT_TRUE (banks().savePreset ("Hand", "Twin"));

    // The list looks the same as before, yet the first "Twin" was removed and a new one added at
    // the end: three minus one plus one.
    EXPECT_EQ (banks().getPresetNames ("Hand"), (juce::StringArray { "Lower", "", "NoState", "Twin", "Twin", "Twin" }));

    const auto text = fileBytes (folder.getChildFile ("Hand.nmbk"));
    const auto bank = juce::parseXML (text);
    ASSERT_NE (bank, nullptr);
    // An existing root is kept with its own tag spelling and name; the standard tag is written
    // only when a save has to start a new bank.
    EXPECT_EQ (bank->getTagName(), "nimbarabank");
    EXPECT_EQ (bank->getStringAttribute ("name"), "Hand");
    EXPECT_EQ (bank->getChildElement (0)->getTagName(), "Note");
    // Child 3 is "NoState", after the note, "Lower" and the nameless preset. Its foreign child
    // must outlive the rewrite.
    EXPECT_EQ (bank->getChildElement (3)->getChildElement (0)->getTagName(), "Other");

    // The writer wraps attributes after 60 characters, aligned under the first one.
    EXPECT_TRUE (text.contains ("\r\n  <Note first=\"" + juce::String::repeatedString ("a", 61)
                                + "\"\r\n        second=\"b\"/>\r\n"));

    // The new preset is last and holds the whole parameter state.
    const auto* saved = bank->getChildElement (bank->getNumChildElements() - 1);
    EXPECT_EQ (saved->getStringAttribute ("name"), "Twin");
    // One child, the state: the new preset is built from nothing and inherits no element from the
    // one it replaced.
    ASSERT_EQ (saved->getNumChildElements(), 1);
    EXPECT_TRUE (saved->getChildElement (0)->isEquivalentTo (processor.parameters.copyState().createXml().get(), false));

    // The first "Twin" with a state element is still the old one.
    ASSERT_TRUE (banks().loadPreset ("Hand", "Twin"));
    // The order is now 22, 33, 55, so loading by name finds 22 and not the preset just saved.
    // Saving replaces the first of a name with or without a state element; loading skips those
    // without one.
    EXPECT_EQ (value (ParameterIds::wetDry), 22.0f);
}

TEST_F (BankManagerTest, SavingIntoANewBankCreatesIt)
{
    ASSERT_TRUE (banks().savePreset ("Live", "First"));

    // No refreshBankList() is needed here, since savePreset() rescans the folder after writing.
    EXPECT_TRUE (banks().getBankNames().contains ("Live"));
    EXPECT_EQ (banks().getPresetNames ("Live"), juce::StringArray { "First" });

    const auto bank = juce::parseXML (folder.getChildFile ("Live.nmbk"));
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->getTagName(), "NimbaraBank");
    // A new bank takes the requested name as its name attribute.
    EXPECT_EQ (bank->getStringAttribute ("name"), "Live");
}

// Replacing is a removal followed by an append, so saving over "A" turns A, B, C into B, C, A.
TEST_F (BankManagerTest, SavingUnderAnExistingNameMovesItToTheEnd)
{
    for (const auto* name : { "A", "B", "C" })
        ASSERT_TRUE (banks().savePreset ("User", name));

    setValue (ParameterIds::size, 42.0f);
    ASSERT_TRUE (banks().savePreset ("User", "A"));
    EXPECT_EQ (banks().getPresetNames ("User"), (juce::StringArray { "B", "C", "A" }));

    // Moves the value away again, so the 42 below must come from the new "A".
    setValue (ParameterIds::size, 100.0f);
    ASSERT_TRUE (banks().loadPreset ("User", "A"));
    EXPECT_EQ (value (ParameterIds::size), 42.0f);
}

TEST_F (BankManagerTest, UnusableFilesListNoPresetsAndSavingReplacesThem)
{
    // In turn: empty, no XML, cut off, wrong root, a valid bank without presets, and a processing
    // instruction inside a preset. The fifth is the only one that can be read; it is here to
    // contrast with the others when saved over.
    const juce::String contents[] = { "", "not xml at all", "<NimbaraBank name=\"Cut\"><Preset name=\"X\">",
                                      "<OtherRoot><Preset name=\"X\"><Parameters/></Preset></OtherRoot>", "<NimbaraBank/>",
                                      // the framework's parser alone would never return on this one
                                      "<NimbaraBank><Preset name=\"X\"><?pi?>text</Preset></NimbaraBank>" };

    // Each round overwrites the same file, including the bank that the previous round's save left
    // in it.
    for (const auto& content : contents)
    {
        SCOPED_TRACE (content);
        writeFile ("Odd.nmbk", content);

        EXPECT_TRUE (banks().getPresetNames ("Odd").isEmpty());
        EXPECT_FALSE (banks().loadPreset ("Odd", "X"));

        ASSERT_TRUE (banks().savePreset ("Odd", "New"));
        EXPECT_EQ (banks().getPresetNames ("Odd"), juce::StringArray { "New" });
        // Tells the two cases apart. An unreadable file is replaced by a new root named "Odd",
        // while the valid empty bank keeps its own root, which has no name attribute.
        EXPECT_EQ (juce::parseXML (folder.getChildFile ("Odd.nmbk"))->getStringAttribute ("name"),
                   content == "<NimbaraBank/>" ? "" : "Odd");
    }

    // A folder that carries the extension is no bank.
    folder.getChildFile ("Dir.nmbk").createDirectory();
    // The folder was created behind the manager's back, so a rescan is needed for the next check
    // to mean anything.
    banks().refreshBankList();
    EXPECT_FALSE (banks().getBankNames().contains ("Dir"));
    EXPECT_TRUE (banks().getPresetNames ("Dir").isEmpty());
    EXPECT_FALSE (banks().loadPreset ("Dir", "X"));
}

TEST_F (BankManagerTest, PresetNamesMustBeTrimmedAndNotEmpty)
{
    // Needed first, as "User.nmbk" does not exist until the manager is constructed.
    banks();
    const auto before = fileBytes (folder.getChildFile ("User.nmbk"));

    // A name of one space is refused by the trim rule, since trimming it gives an empty string
    // that differs from it.
    for (const auto* name : { "", " ", " padded", "padded " })
        EXPECT_FALSE (banks().savePreset ("User", name)) << '"' << name << '"';

    // The name is checked before anything is written, so a refused save does not leave a new empty
    // bank either.
    EXPECT_FALSE (banks().savePreset ("Other", ""));
    EXPECT_EQ (fileBytes (folder.getChildFile ("User.nmbk")), before);
    EXPECT_FALSE (folder.getChildFile ("Other.nmbk").exists());
}

//==============================================================================
TEST_F (BankManagerTest, LoadingEmptiesUndoAndLeavesTheTailRinging)
{
    auto& undo = processor.undoManager;
    processor.prepareToPlay (44100.0, 512);

    // Let the parameter tree record a change, as an edit in the editor would.
    undo.beginNewTransaction();
    setValue (ParameterIds::wetDry, 100.0f);
    // Parameter changes reach the tree, and through it the undo manager, when they are flushed;
    // copyState() forces that at once.
    processor.parameters.copyState();
    // Without an undo step to lose, the checks after the load would pass for no reason.
    ASSERT_TRUE (undo.canUndo());

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // Let the gain and mix ramps that follow the first prepareToPlay settle.
    for (int block = 0; block < 10; ++block)
    {
        // processBlock() writes its output into this buffer, so it is cleared before each block to
        // make the input silent.
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    // Resets the engine, feeds a one-sample impulse on both channels, runs the given action, then
    // returns the peak of 40 silent blocks. The impulse's own block is not measured, so the dry
    // signal in it does not count. At 44.1 kHz the measured span is 40 * 512 = 20480 samples,
    // about 0.46 s, well beyond the loaded preset's predelay of 55 ms.
    const auto tailPeak = [&] (const std::function<void()>& betweenBlocks) {
        processor.requestReset();
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        processor.processBlock (buffer, midi);

        betweenBlocks();

        auto peak = 0.0f;

        for (int block = 0; block < 40; ++block)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            peak = std::max (peak, buffer.getMagnitude (0, buffer.getNumSamples()));
        }

        return peak;
    };

    // The ASSERT sits in a lambda that returns nothing, so a failure leaves the lambda only: it is
    // reported, but the measurement goes on.
    const auto afterLoad = tailPeak ([this] { ASSERT_TRUE (banks().loadPreset ("Factory", "Deep Nebula Cave")); });

    // Redo must be empty too: the history is dropped, not merely stepped back.
    EXPECT_FALSE (undo.canUndo());
    EXPECT_FALSE (undo.canRedo());
    EXPECT_GT (afterLoad, 1.0e-3f);

    // The same run with a reset instead shows what a cleared engine would give.
    const auto afterReset = tailPeak ([this] { processor.requestReset(); });
    // A relative bound: with a tail peak of 0.1 after the load, the reset run must stay under
    // 0.001. This shows that the first check would notice a load that cleared the engine.
    EXPECT_LT (afterReset, afterLoad * 0.01f);
}

//==============================================================================
TEST_F (BankManagerTest, RenameMovesOnlyOntoAFreeName)
{
    ASSERT_TRUE (banks().savePreset ("Mine", "P"));
    const auto mine = fileBytes (folder.getChildFile ("Mine.nmbk"));
    const auto user = fileBytes (folder.getChildFile ("User.nmbk"));

    // First a new name that is taken, then an old name that does not exist. The byte comparisons
    // show that neither attempt changed a file.
    EXPECT_FALSE (banks().renameBank ("Mine", "User"));
    EXPECT_FALSE (banks().renameBank ("Gone", "Other"));
    EXPECT_EQ (fileBytes (folder.getChildFile ("Mine.nmbk")), mine);
    EXPECT_EQ (fileBytes (folder.getChildFile ("User.nmbk")), user);

    ASSERT_TRUE (banks().renameBank ("Mine", "Yours"));
    // The old name is gone and the new one listed without an explicit rescan.
    EXPECT_EQ (sorted (banks().getBankNames()), (juce::StringArray { "Factory", "User", "Yours" }));
    EXPECT_EQ (banks().getPresetNames ("Yours"), juce::StringArray { "P" });
    // The name inside the file is informational and keeps its first text.
    EXPECT_EQ (fileBytes (folder.getChildFile ("Yours.nmbk")), mine);
}

// Where letter case counts, a bank "user" beside "User" could never be renamed or deleted again,
// as the default banks are protected in any case; so such a name means the default bank itself.
TEST_F (BankManagerTest, ADefaultBankNameInAnotherCaseMeansThatBank)
{
    ASSERT_TRUE (banks().savePreset ("Mine", "P"));
    // Written in the order that listing() sorts into, so it can be compared directly.
    const juce::StringArray files { "Factory.nmbk", "Mine.nmbk", "User.nmbk" };

    struct Case
    {
        const char* named;
        const char* bank;
    };

    // The bank manager leaves refusing the factory bank to its callers, so a save goes there too.
    for (const auto c : { Case { "user", "User" }, Case { "USER", "User" }, Case { "uSeR", "User" },
                          Case { "factory", "Factory" }, Case { "FACTORY", "Factory" } })
    {
        SCOPED_TRACE (c.named);
        // A different preset name for each case, so finding it last in the bank proves that this
        // very save arrived there.
        const auto preset = juce::String ("Saved as ") + c.named;

        ASSERT_TRUE (banks().savePreset (c.named, preset));
        EXPECT_EQ (banks().getPresetNames (c.bank).strings.getLast(), preset);
        // No "user.nmbk" or the like has appeared beside the default banks.
        EXPECT_EQ (listing (folder), files);

        // Where letter case counts, no file of that spelling exists, so the refusal comes from
        // bankNameMeant() changing the name and not from a file in the way.
        EXPECT_FALSE (banks().renameBank ("Mine", c.named));
        EXPECT_EQ (listing (folder), files);
        EXPECT_EQ (banks().getPresetNames ("Mine"), juce::StringArray { "P" });
    }

    EXPECT_EQ (sorted (banks().getBankNames()), (juce::StringArray { "Factory", "Mine", "User" }));

    // With the user bank's file gone, "user" still means the user bank: a save creates it under its
    // own name, and a rename onto it stays refused.
    ASSERT_TRUE (banks().deleteBank ("User"));
    // With no "User.nmbk" left, no file blocks the new name on any file system; the name rule
    // alone refuses it.
    EXPECT_FALSE (banks().renameBank ("Mine", "user"));
    EXPECT_EQ (listing (folder), (juce::StringArray { "Factory.nmbk", "Mine.nmbk" }));

    ASSERT_TRUE (banks().savePreset ("user", "Back"));
    // The file returns as "User.nmbk", although the save asked for "user".
    EXPECT_EQ (listing (folder), files);
    const auto userBank = juce::parseXML (folder.getChildFile ("User.nmbk"));
    ASSERT_NE (userBank, nullptr);
    EXPECT_EQ (userBank->getStringAttribute ("name"), "User");
    EXPECT_EQ (banks().getPresetNames ("User"), juce::StringArray { "Back" });

    // Names that only resemble a default bank's are banks of their own.
    EXPECT_TRUE (banks().renameBank ("Mine", "Users"));
    // Names are compared whole, so "Factory 2" is an ordinary bank name and gets a file of its
    // own.
    ASSERT_TRUE (banks().savePreset ("Factory 2", "P"));
    EXPECT_EQ (sorted (banks().getBankNames()), (juce::StringArray { "Factory", "Factory 2", "User", "Users" }));
}

#if JUCE_LINUX
// Linux only, because the test needs a file system on which "user.nmbk" and "User.nmbk" are two
// files.
TEST_F (BankManagerTest, ABankInADefaultNameOfAnotherCaseFromBeforeStaysUsable)
{
    // Earlier versions saved such banks; their presets must not be lost.
    writeFile ("user.nmbk", R"(<NimbaraBank name="user"><Preset name="Old"><Parameters>
                                 <PARAM id="wetDry" value="77.0"/></Parameters></Preset></NimbaraBank>)");
    // The constructor finds no "User.nmbk" and creates it beside the older "user.nmbk".
    banks();

    EXPECT_EQ (sorted (banks().getBankNames()), (juce::StringArray { "Factory", "User", "user" }));
    // Listing, loading and exporting take the name exactly as given. Were it mapped to "User" as
    // in a save, the old presets could not be reached.
    EXPECT_EQ (banks().getPresetNames ("user"), juce::StringArray { "Old" });
    ASSERT_TRUE (banks().loadPreset ("user", "Old"));
    EXPECT_EQ (value (ParameterIds::wetDry), 77.0f);
    outside.createDirectory();
    EXPECT_TRUE (banks().exportBank ("user", outside.getChildFile ("Old.nmbk")));
}
#endif

TEST_F (BankManagerTest, DeletingAMissingBankDoesNothing)
{
    // The first scan has to come before "Added.nmbk" is written, or that bank would be in the list
    // from the start.
    banks();
    writeFile ("Added.nmbk", "<NimbaraBank/>"); // by another instance; seen at the next rescan

    // A refused delete returns before the rescan, so "Added" stays unknown; the successful one
    // below rescans and brings it in.
    EXPECT_FALSE (banks().deleteBank ("Gone"));
    EXPECT_FALSE (banks().getBankNames().contains ("Added"));

    EXPECT_TRUE (banks().deleteBank ("User"));
    EXPECT_FALSE (folder.getChildFile ("User.nmbk").exists());
    EXPECT_EQ (sorted (banks().getBankNames()), (juce::StringArray { "Added", "Factory" }));
}

TEST_F (BankManagerTest, ImportCopiesIntoTheFolderAndMayReplaceTheFactoryBank)
{
    banks();
    outside.createDirectory();
    const auto source = outside.getChildFile ("Factory.nmbk");
    // One preset that is not in the factory table, so the listing shows whose file is in place.
    source.replaceWithText ("<NimbaraBank><Preset name=\"Mine\"><Parameters/></Preset></NimbaraBank>");

    // The bank is named after the source file, so this replaces the factory bank; unlike a rename,
    // an import may overwrite.
    ASSERT_TRUE (banks().importBank (source));
    EXPECT_EQ (banks().getPresetNames ("Factory"), juce::StringArray { "Mine" });
    EXPECT_TRUE (source.existsAsFile());

    // A new instance does not write the factory table over an imported factory bank.
    BankManager another (processor.parameters, folder);
    EXPECT_EQ (another.getPresetNames ("Factory"), juce::StringArray { "Mine" });

    // The file that already is in the folder imports without copying.
    const auto inside = folder.getChildFile ("User.nmbk");
    const auto before = fileBytes (inside);
    // Source and destination are the same file here; that counts as success and nothing is
    // written.
    EXPECT_TRUE (banks().importBank (inside));
    EXPECT_EQ (fileBytes (inside), before);

    const auto importedNew = outside.getChildFile ("Shared Bank.nmbk");
    importedNew.replaceWithText ("<NimbaraBank/>");
    ASSERT_TRUE (banks().importBank (importedNew));
    EXPECT_TRUE (banks().getBankNames().contains ("Shared Bank"));

    // A missing file and a folder are both refused, because the source must be an existing file.
    EXPECT_FALSE (banks().importBank (outside.getChildFile ("Missing.nmbk")));
    EXPECT_FALSE (banks().importBank (outside));
}

TEST_F (BankManagerTest, ExportForcesTheBankExtension)
{
    banks();
    outside.createDirectory();
    // An export copies bytes, so each exported file must match this text exactly.
    const auto factory = fileBytes (folder.getChildFile ("Factory.nmbk"));

    struct Case
    {
        const char* chosen;
        const char* written;
    };

    // Only the last extension is replaced, so "e.old.xml" keeps its "old". The comparison regards
    // letter case, so ".NMBK" is rewritten as ".nmbk".
    const Case cases[] = { { "a.txt", "a.nmbk" },
                           { "b", "b.nmbk" },
                           { "c.nmbk", "c.nmbk" },
                           { "d.NMBK", "d.nmbk" },
                           { "e.old.xml", "e.old.nmbk" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        EXPECT_TRUE (banks().exportBank ("Factory", outside.getChildFile (c.chosen)));
        EXPECT_EQ (fileBytes (outside.getChildFile (c.written)), factory);
    }

    // The full listing also shows that nothing was written under the names as chosen and that no
    // temporary file remains.
    EXPECT_EQ (listing (outside), (juce::StringArray { "a.nmbk", "b.nmbk", "c.nmbk", "d.nmbk", "e.old.nmbk" }));

    // An existing destination is replaced.
    outside.getChildFile ("old.nmbk").replaceWithText ("old");
    EXPECT_TRUE (banks().exportBank ("Factory", outside.getChildFile ("old.nmbk")));
    EXPECT_EQ (fileBytes (outside.getChildFile ("old.nmbk")), factory);

    // Onto its own file, from a missing bank, or to no path: nothing happens.
    EXPECT_FALSE (banks().exportBank ("Factory", folder.getChildFile ("Factory")));
    EXPECT_EQ (fileBytes (folder.getChildFile ("Factory.nmbk")), factory);
    EXPECT_FALSE (banks().exportBank ("Gone", outside.getChildFile ("gone.nmbk")));
    EXPECT_FALSE (outside.getChildFile ("gone.nmbk").exists());
    EXPECT_FALSE (banks().exportBank ("Factory", juce::File()));
}

//==============================================================================
TEST (BankNames, OnlyPlainPortableFileNamesAreAccepted)
{
    // The less obvious ones: device names count in any letter case and with an extension, "NUL
    // .txt" is cut at the first dot and trimmed to "NUL", and 101 characters are one over the
    // limit.
    const juce::String refused[] = { "",
                                     ".",
                                     "..",
                                     "../x",
                                     "a/b",
                                     "C:\\x",
                                     "a\\b",
                                     "a:b",
                                     "a<b",
                                     "a>b",
                                     "a\"b",
                                     "a|b",
                                     "a?b",
                                     "a*b",
                                     "x.",
                                     "x ",
                                     "tab\there",
                                     juce::String::charToString (0x7f),
                                     "CON",
                                     "con",
                                     "Con.txt",
                                     "NUL.nmbk",
                                     "aux",
                                     "prn",
                                     "COM1",
                                     "lpt9",
                                     "COM0",
                                     "NUL .txt",
                                     juce::String::repeatedString ("n", 101) };

    // Near misses that a looser rule would refuse: "CONSOLE" only starts like a device name,
    // "COM10" has five characters where a port name has four, "LPT" lacks its digit, and 100
    // characters are exactly the limit. Leading spaces and dots are allowed, as are letters beyond
    // ASCII.
    const juce::String accepted[] = { "User",
                                      "My Bank",
                                      "x.y",
                                      " leading",
                                      ".hidden",
                                      "CONSOLE",
                                      "COM10",
                                      "LPT",
                                      "Nul-Punkt",
                                      juce::String::fromUTF8 ("K\xc3\xbchle R\xc3\xa4ume"),
                                      juce::String::repeatedString ("n", 100) };

    for (const auto& name : refused)
        EXPECT_FALSE (BankManager::isValidBankName (name)) << name;

    for (const auto& name : accepted)
        EXPECT_TRUE (BankManager::isValidBankName (name)) << name;
}

TEST_F (BankManagerTest, NoOperationReachesOutsideTheFolderThroughAName)
{
    // Creates the default banks before the listing is taken, so they are part of the state that
    // must not change.
    banks();

    // A real bank right next to the folder, which "../Outside" would reach.
    outside.createDirectory();
    const auto neighbour = root.getChildFile ("Orlith/Outside.nmbk");
    // Holds a preset "P", so if "../Outside" were followed, loadPreset() would succeed and the
    // test would notice.
    neighbour.replaceWithText ("<NimbaraBank><Preset name=\"P\"><Parameters/></Preset></NimbaraBank>");
    const auto user = fileBytes (folder.getChildFile ("User.nmbk"));
    const auto before = listing (root);

    for (const auto* name : { "../Outside", "..\\Outside", "a/b", "C:\\x", "CON", "x.", "" })
    {
        SCOPED_TRACE (name);
        // The empty File is how a bad name is refused; the operations below all build on it.
        EXPECT_TRUE (banks().getBankFile (name) == juce::File());
        EXPECT_TRUE (banks().getPresetNames (name).isEmpty());
        EXPECT_FALSE (banks().loadPreset (name, "P"));
        EXPECT_FALSE (banks().savePreset (name, "P"));
        // "User" exists and could be renamed, so the new name is the sole reason for the refusal;
        // the next line tests the old name in the same way.
        EXPECT_FALSE (banks().renameBank ("User", name));
        EXPECT_FALSE (banks().renameBank (name, "Taken"));
        EXPECT_FALSE (banks().deleteBank (name));
        EXPECT_FALSE (banks().exportBank (name, outside.getChildFile ("out.nmbk")));
    }

    // Taken from `root`, so it covers the bank folder, its neighbour and `outside` in one
    // comparison.
    EXPECT_EQ (listing (root), before);
    EXPECT_EQ (fileBytes (folder.getChildFile ("User.nmbk")), user);
    EXPECT_TRUE (neighbour.existsAsFile());
}

TEST_F (BankManagerTest, FilesNoNameLeadsToAreNotListed)
{
    banks();

    // "CON" is a reserved name, and "x." and "trail " end in a dot and a space. The leading dot of
    // ".nmbk" does not count as an extension, so its bank name would lead to ".nmbk.nmbk", another
    // file. "Half.nmbk.tmp" does not match the search pattern.
    for (const auto* name : { "CON.nmbk", ".nmbk", "x..nmbk", "trail .nmbk", "Half.nmbk.tmp" })
        writeFile (name, "<NimbaraBank/>");

    banks().refreshBankList();
    EXPECT_EQ (sorted (banks().getBankNames()), (juce::StringArray { "Factory", "User" }));

    // Nor can such a file be imported, since it could never be used.
    EXPECT_FALSE (banks().importBank (folder.getChildFile ("x..nmbk")));
}

//==============================================================================
#if JUCE_LINUX
TEST_F (BankManagerTest, AFailedWriteOrCopyLeavesTheOldFileWhole)
{
    banks();
    outside.createDirectory();

    const auto factoryFile = folder.getChildFile ("Factory.nmbk");
    const auto userFile = folder.getChildFile ("User.nmbk");
    const auto exported = outside.getChildFile ("Exported.nmbk");
    const auto bigSource = outside.getChildFile ("User.nmbk");
    exported.replaceWithText ("old export");
    // Holds the larger factory bank under the user bank's name, so a completed import would
    // visibly replace "User.nmbk".
    bigSource.replaceWithText (fileBytes (factoryFile));

    const auto factory = fileBytes (factoryFile);
    const auto user = fileBytes (userFile);
    const auto before = listing (root);
    // The files must be well over the limit set below, or the writes would simply succeed.
    ASSERT_GT (factory.length(), 2048);

    {
        // In a block of its own, so it is destroyed before the comparisons. Each of the three
        // writes needs more than 2048 bytes, at least twice the 1024 given here.
        const FileSizeLimit limit (1024);

        // Save, export and import each go through a temporary file and replace the target only
        // once that file is complete, so the old contents must survive in all three.
        EXPECT_FALSE (banks().savePreset ("Factory", "Init Space"));
        EXPECT_FALSE (banks().exportBank ("Factory", exported));
        EXPECT_FALSE (banks().importBank (bigSource));
    }

    EXPECT_EQ (fileBytes (factoryFile), factory);
    EXPECT_EQ (fileBytes (userFile), user);
    EXPECT_EQ (fileBytes (exported), "old export");
    EXPECT_EQ (listing (root), before); // no temporary file is left behind
}
#endif
} // namespace

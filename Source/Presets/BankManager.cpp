#include "Presets/BankManager.h"

#include "Presets/BankFolderLock.h"

#include "Core/ParameterState.h"
#include "Core/SafeXml.h"

namespace
{
const juce::String bankTag { "NimbaraBank" };
const juce::String presetTag { "Preset" };
const juce::String stateTag { "Parameters" };
const juce::Identifier nameAttribute { "name" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier idProperty { "id" };

//==============================================================================
// Bank files are compared by tag without regard to letter case, so files edited by hand still load.
bool hasTag (const juce::XmlElement& element, const juce::String& tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

// The document of a bank file: nullptr when it is not a file, does not parse or has another root.
// The text is parsed on its own, so a document cannot pull in other files through entities, and
// only as valid UTF-8 (see SafeXml).
std::unique_ptr<juce::XmlElement> readBank (const juce::File& file)
{
    // The whole file is read on the message thread: a file far larger than any bank would stall
    // the host.
    if (! file.existsAsFile() || file.getSize() > BankManager::maxBankFileBytes)
        return {};

    auto document = SafeXml::parseFile (file);

    if (document == nullptr || ! hasTag (*document, bankTag))
        return {};

    return document;
}

bool isPreset (const juce::XmlElement& element) { return hasTag (element, presetTag); }

juce::String nameOfPreset (const juce::XmlElement& preset) { return preset.getStringAttribute (nameAttribute); }

juce::XmlElement* findStateElement (const juce::XmlElement& preset)
{
    for (auto* child : preset.getChildIterator())
        if (hasTag (*child, stateTag))
            return child;

    return nullptr;
}

juce::XmlElement* findFirstPreset (const juce::XmlElement& bank, const juce::String& name)
{
    for (auto* child : bank.getChildIterator())
        if (isPreset (*child) && nameOfPreset (*child) == name)
            return child;

    return nullptr;
}

// The name of a bank file: its file name before the last dot (a leading dot does not count).
juce::String bankNameOf (const juce::File& file)
{
    const auto fileName = file.getFileName();
    const auto lastDot = fileName.lastIndexOfChar ('.');
    return lastDot > 0 ? fileName.substring (0, lastDot) : fileName;
}

//==============================================================================
// A temporary file beside `target` whose name never matches "*.nmbk", so neither another
// instance's listing nor a crash mid-write leaves anything that looks like a bank.
juce::File temporaryFileBeside (const juce::File& target)
{
    return target.getSiblingFile ("." + target.getFileName() + "-" + juce::String::toHexString (juce::Random().nextInt())
                                  + ".tmp");
}

// Writes `content` to a temporary file beside `target` and then puts it in the target's place in
// one step: the target is either the old file or the complete new one.
bool replaceFileWith (const juce::File& target, const juce::MemoryBlock& content)
{
    const juce::TemporaryFile temporary (target, temporaryFileBeside (target));

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return false;

        const auto written = out.write (content.getData(), content.getSize());
        out.flush();

        if (! written || out.getStatus().failed())
            return false;
    }

    // A short write does not always show in the stream's status.
    if (temporary.getFile().getSize() != static_cast<juce::int64> (content.getSize()))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool writeDocument (const juce::XmlElement& document, const juce::File& target)
{
    juce::MemoryOutputStream text;
    document.writeTo (text);
    return replaceFileWith (target, text.getMemoryBlock());
}

bool copyFileReplacing (const juce::File& source, const juce::File& destination)
{
    juce::MemoryBlock content;
    return source.loadFileAsData (content) && replaceFileWith (destination, content);
}

// Windows refuses these as file names, with or without an extension.
bool isReservedDeviceName (const juce::String& name)
{
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;

    if (stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")))
    {
        const auto last = stem.getLastCharacter();
        return (last >= '0' && last <= '9') || last == 0xb9 || last == 0xb2 || last == 0xb3; // also ¹ ² ³
    }

    return false;
}

//==============================================================================
// The value the parameter tree holds, and a save writes, once `value` has been loaded: loading
// normalises it, the parameter stores it back in its range, and the tree reads it once more.
// A few values come back one float step away (0.5 Hz on the skewed rate, for example).
float valueAfterLoading (const juce::RangedAudioParameter& parameter, float value)
{
    const auto roundTrip = [&parameter] (float x) { return parameter.convertFrom0to1 (parameter.convertTo0to1 (x)); };
    return roundTrip (roundTrip (value));
}
} // namespace

//==============================================================================
namespace
{
// One preset row: every parameter by name with its real value.
struct FactoryRow
{
    struct Setting
    {
        ParamIndex parameter;
        float value;
    };

    const char* name;
    std::array<Setting, parameterCount> settings;
};

using P = ParamIndex;

// clang-format off
constexpr std::array<FactoryRow, 5> factoryRows { {
    { "Init Space",
      { { { P::mode, 1 }, { P::predelayMs, 0 }, { P::decaySec, 5.0f }, { P::size, 100 },
          { P::diffusion, 0 }, { P::lowCutHz, 20 }, { P::highCutHz, 20000 }, { P::damping, 0 },
          { P::epicEngine, 0 }, { P::modRateHz, 0.5f }, { P::modDepth, 0 }, { P::stereoWidth, 50 },
          { P::wetDry, 30 }, { P::inputGainDb, 0 }, { P::outputGainDb, 0.0f }, { P::bypass, 0 } } } },
    { "Ethereal Cathedral",
      { { { P::mode, 1 }, { P::predelayMs, 35 }, { P::decaySec, 7.5f }, { P::size, 120 },
          { P::diffusion, 88 }, { P::lowCutHz, 80 }, { P::highCutHz, 9500 }, { P::damping, 40 },
          { P::epicEngine, 48 }, { P::modRateHz, 0.75f }, { P::modDepth, 32 }, { P::stereoWidth, 135 },
          { P::wetDry, 42 }, { P::inputGainDb, 0 }, { P::outputGainDb, -1.2f }, { P::bypass, 0 } } } },
    { "Deep Nebula Cave",
      { { { P::mode, 2 }, { P::predelayMs, 55 }, { P::decaySec, 20.0f }, { P::size, 150 },
          { P::diffusion, 45 }, { P::lowCutHz, 55 }, { P::highCutHz, 6000 }, { P::damping, 15 },
          { P::epicEngine, 82 }, { P::modRateHz, 1.15f }, { P::modDepth, 65 }, { P::stereoWidth, 140 },
          { P::wetDry, 50 }, { P::inputGainDb, 0 }, { P::outputGainDb, -2.0f }, { P::bypass, 0 } } } },
    { "Vocal Plate Room",
      { { { P::mode, 0 }, { P::predelayMs, 15 }, { P::decaySec, 2.4f }, { P::size, 70 },
          { P::diffusion, 95 }, { P::lowCutHz, 160 }, { P::highCutHz, 16000 }, { P::damping, 55 },
          { P::epicEngine, 12 }, { P::modRateHz, 0.35f }, { P::modDepth, 18 }, { P::stereoWidth, 110 },
          { P::wetDry, 24 }, { P::inputGainDb, 0 }, { P::outputGainDb, 0.0f }, { P::bypass, 0 } } } },
    { "Shimmering Portal",
      { { { P::mode, 1 }, { P::predelayMs, 25 }, { P::decaySec, 13.5f }, { P::size, 125 },
          { P::diffusion, 90 }, { P::lowCutHz, 110 }, { P::highCutHz, 11500 }, { P::damping, 22 },
          { P::epicEngine, 100 }, { P::modRateHz, 1.45f }, { P::modDepth, 50 }, { P::stereoWidth, 150 },
          { P::wetDry, 48 }, { P::inputGainDb, 0 }, { P::outputGainDb, -1.5f }, { P::bypass, 0 } } } },
} };
// clang-format on

// A parameter left out would silently keep 0, so each row must name every parameter exactly once.
constexpr bool everyRowNamesEachParameterOnce()
{
    for (const auto& row : factoryRows)
    {
        std::array<bool, parameterCount> named {};

        for (const auto& setting : row.settings)
        {
            auto& seen = named[indexOf (setting.parameter)];
            if (seen)
                return false;
            seen = true;
        }
    }

    return true;
}

static_assert (everyRowNamesEachParameterOnce(), "a factory preset names a parameter twice or not at all");

constexpr std::array<BankManager::FactoryPreset, factoryRows.size()> presetsInLayoutOrder()
{
    std::array<BankManager::FactoryPreset, factoryRows.size()> presets {};

    for (std::size_t i = 0; i < factoryRows.size(); ++i)
    {
        presets[i].name = factoryRows[i].name;
        for (const auto& setting : factoryRows[i].settings)
            presets[i].values[indexOf (setting.parameter)] = setting.value;
    }

    return presets;
}
} // namespace

const std::array<BankManager::FactoryPreset, 5> BankManager::factoryPresets = presetsInLayoutOrder();

//==============================================================================
BankManager::BankManager (juce::AudioProcessorValueTreeState& parametersToUse)
    : BankManager (parametersToUse, getDefaultBankFolder())
{
}

BankManager::BankManager (juce::AudioProcessorValueTreeState& parametersToUse, const juce::File& folder)
    : parameters (parametersToUse)
    , bankFolder (folder)
{
    // A failure shows later, as writes that report false.
    bankFolder.createDirectory();

    createDefaultBanks();
    refreshBankList();
}

juce::File BankManager::getDefaultBankFolder()
{
    auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    // Never fall back to the file-system root.
    if (base.getFullPathName().isEmpty())
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    if (base.getFullPathName().isEmpty())
        base = juce::File::getSpecialLocation (juce::File::tempDirectory);

    return base.getChildFile ("Orlith").getChildFile ("Kestrune Series").getChildFile ("Nimbara");
}

bool BankManager::isValidBankName (const juce::String& name)
{
    if (name.isEmpty() || name.length() > maxBankNameLength || name == "." || name == "..")
        return false;

    for (const auto c : name)
    {
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            return false;

        if (juce::String ("<>:\"/\\|?*").containsChar (c))
            return false;
    }

    const auto last = name.getLastCharacter();

    if (last == '.' || last == ' ')
        return false;

    return ! isReservedDeviceName (name);
}

juce::String BankManager::bankNameMeant (const juce::String& name)
{
    for (const juce::String defaultBank : { factoryBankName, userBankName })
        if (name.equalsIgnoreCase (defaultBank))
            return defaultBank;

    return name;
}

//==============================================================================
juce::File BankManager::getBankFile (const juce::String& bankName) const
{
    if (! isValidBankName (bankName))
        return {};

    return bankFolder.getChildFile (bankName + fileExtension);
}

void BankManager::refreshBankList()
{
    bankFiles.clearQuick();

    // A file that no bank name leads back to (".nmbk", "CON.nmbk", "a:b.nmbk") could be listed but
    // never used, so it is left out.
    for (const auto& file : bankFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension))
        if (getBankFile (bankNameOf (file)) == file)
            bankFiles.add (file);
}

juce::StringArray BankManager::getBankNames() const
{
    juce::StringArray names;

    for (const auto& file : bankFiles)
        names.add (bankNameOf (file));

    return names;
}

juce::StringArray BankManager::getPresetNames (const juce::String& bankName) const
{
    juce::StringArray names;

    if (const auto bank = readBank (getBankFile (bankName)))
        for (const auto* child : bank->getChildIterator())
            if (isPreset (*child))
                names.add (nameOfPreset (*child));

    return names;
}

bool BankManager::loadPreset (const juce::String& bankName, const juce::String& presetName)
{
    const auto bank = readBank (getBankFile (bankName));

    if (bank == nullptr)
        return false;

    for (const auto* child : bank->getChildIterator())
    {
        if (! isPreset (*child) || nameOfPreset (*child) != presetName)
            continue;

        if (const auto* state = findStateElement (*child))
        {
            // Replacing the state empties the undo history; the engine keeps its tail.
            ParameterState::replace (parameters, juce::ValueTree::fromXml (*state));
            return true;
        }
    }

    return false;
}

bool BankManager::savePreset (const juce::String& requestedBank, const juce::String& presetName)
{
    const auto bankName = bankNameMeant (requestedBank);
    const auto file = getBankFile (bankName);

    if (file == juce::File() || presetName.isEmpty() || presetName != presetName.trim())
        return false;

    const BankFolderLock lock (bankFolder);
    auto bank = readBank (file);

    // A missing or unusable file gets a new bank, which replaces it when written.
    if (bank == nullptr)
    {
        bank = std::make_unique<juce::XmlElement> (bankTag);
        bank->setAttribute (nameAttribute, bankName);
    }

    if (auto* previous = findFirstPreset (*bank, presetName))
        bank->removeChildElement (previous, true);

    auto* preset = bank->createNewChildElement (presetTag);
    preset->setAttribute (nameAttribute, presetName);

    if (auto state = parameters.copyState().createXml())
        preset->addChildElement (state.release());

    const auto written = writeDocument (*bank, file);
    refreshBankList();
    return written;
}

bool BankManager::renameBank (const juce::String& oldName, const juce::String& newName)
{
    const auto oldFile = getBankFile (oldName);
    const auto newFile = getBankFile (newName);

    const BankFolderLock lock (bankFolder);

    // Anything already at the new path, file or folder, stays untouched. A default bank's name in
    // another letter case is never free, even while that bank's file is missing.
    if (oldFile == juce::File() || newFile == juce::File() || ! oldFile.existsAsFile() || newFile.exists()
        || bankNameMeant (newName) != newName)
        return false;

    const auto moved = oldFile.moveFileTo (newFile);
    refreshBankList();
    return moved;
}

bool BankManager::deleteBank (const juce::String& bankName)
{
    const auto file = getBankFile (bankName);

    if (! file.existsAsFile())
        return false;

    const auto deleted = file.deleteFile();
    refreshBankList();
    return deleted;
}

bool BankManager::importBank (const juce::File& source)
{
    if (! source.existsAsFile() || source.getSize() > maxBankFileBytes || ! isValidBankName (bankNameOf (source)))
        return false;

    const BankFolderLock lock (bankFolder);
    const auto destination = bankFolder.getChildFile (source.getFileName());
    const auto copied = source == destination || copyFileReplacing (source, destination);

    refreshBankList();
    return copied;
}

bool BankManager::exportBank (const juce::String& bankName, const juce::File& destination) const
{
    if (destination.getFullPathName().isEmpty())
        return false;

    const auto target =
        destination.getFileExtension() == fileExtension ? destination : destination.withFileExtension (fileExtension);
    const auto source = getBankFile (bankName);

    if (! source.existsAsFile() || source == target)
        return false;

    return copyFileReplacing (source, target);
}

//==============================================================================
void BankManager::createDefaultBanks()
{
    // Existing files are never touched, even damaged ones.
    const BankFolderLock lock (bankFolder);
    const auto factoryFile = getBankFile (factoryBankName);

    if (! factoryFile.existsAsFile())
        writeDocument (*createFactoryBank(), factoryFile);

    const auto userFile = getBankFile (userBankName);

    if (! userFile.existsAsFile())
    {
        juce::XmlElement userBank (bankTag);
        userBank.setAttribute (nameAttribute, userBankName);
        writeDocument (userBank, userFile);
    }
}

std::unique_ptr<juce::XmlElement> BankManager::createFactoryBank()
{
    auto bank = std::make_unique<juce::XmlElement> (bankTag);
    bank->setAttribute (nameAttribute, factoryBankName);

    // The parameter tree's own state gives the element names and entry order that a save writes.
    const auto layout = parameters.copyState();
    const juce::StringArray layoutOrder (ParameterIds::all.data(), ParameterIds::count);

    for (const auto& factoryPreset : factoryPresets)
    {
        auto state = layout.createCopy();

        for (auto entry : state)
        {
            const auto id = entry.getProperty (idProperty).toString();
            const auto* parameter = parameters.getParameter (id);
            const auto index = layoutOrder.indexOf (id);

            jassert (parameter != nullptr && index >= 0);

            if (parameter != nullptr && index >= 0)
            {
                const auto value = valueAfterLoading (*parameter, factoryPreset.values[static_cast<size_t> (index)]);
                entry.setProperty (valueProperty, static_cast<double> (value), nullptr);
            }
        }

        auto* preset = bank->createNewChildElement (presetTag);
        preset->setAttribute (nameAttribute, factoryPreset.name);

        if (auto xml = state.createXml())
            preset->addChildElement (xml.release());
    }

    return bank;
}

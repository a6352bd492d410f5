/*
 * Compares a bank folder with how it stood at construction. The constructor reads Factory.nmbk
 * into memory or throws, and each call of problems() reads that file again, then parses the *.nmbk
 * files as XML and looks at their root tags.
 */
#include "BankFolderCheck.h"

#include <stdexcept>

namespace
{
juce::File factoryFileIn (const juce::File& folder) { return folder.getChildFile ("Factory.nmbk"); }
} // namespace

BankFolderCheck::BankFolderCheck (const juce::File& bankFolder) : folder (bankFolder)
{
    if (! factoryFileIn (folder).loadFileAsData (factoryBytes) || factoryBytes.isEmpty())
        throw std::runtime_error (("no factory bank in " + folder.getFullPathName()).toStdString());
}

juce::StringArray BankFolderCheck::problems() const
{
    juce::StringArray found;
    checked = 0;

    juce::MemoryBlock factoryNow;
    if (! factoryFileIn (folder).loadFileAsData (factoryNow))
        found.add ("the factory bank is gone");
    else if (factoryNow != factoryBytes)
        found.add ("the factory bank changed");

    // Subfolders are not searched. The factory bank matches the pattern too, so while it exists it
    // is parsed and counted like the others.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.nmbk"))
    {
        ++checked;
        juce::XmlDocument document (file);
        const auto root = document.getDocumentElement();
        if (root == nullptr)
            found.add (file.getFileName() + " does not parse: " + document.getLastParseError());
        else if (! root->getTagName().equalsIgnoreCase ("NimbaraBank"))
            found.add (file.getFileName() + " is not a bank: its root is <" + root->getTagName() + ">");
    }
    return found;
}

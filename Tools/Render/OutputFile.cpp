/*
 * Rejects unusable output paths up front, with a message that gives the reason.
 */
#include "OutputFile.h"

#include "RenderOptions.h"

void OutputFile::checkWritable (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    if (file.isDirectory())
        throw UsageError (("cannot write " + file.getFullPathName() + ": it is a folder").toStdString());
    if (! folder.isDirectory())
        throw UsageError (("cannot write " + file.getFullPathName() + ": no such folder").toStdString());
    // A new file needs just a writable folder; an existing one must be writable itself.
    if (! folder.hasWriteAccess() || (file.exists() && ! file.hasWriteAccess()))
        throw UsageError (("cannot write " + file.getFullPathName() + ": permission denied").toStdString());
}

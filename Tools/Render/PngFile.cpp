#include "PngFile.h"

#include "RenderOptions.h"

void PngFile::checkWritable (const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    if (file.isDirectory())
        throw UsageError (("cannot write " + file.getFullPathName() + ": it is a folder").toStdString());
    if (! folder.isDirectory())
        throw UsageError (("cannot write " + file.getFullPathName() + ": no such folder").toStdString());
    if (! folder.hasWriteAccess() || (file.exists() && ! file.hasWriteAccess()))
        throw UsageError (("cannot write " + file.getFullPathName() + ": permission denied").toStdString());
}

void PngFile::write (const juce::File& file, const juce::Image& image)
{
    const juce::TemporaryFile temporary (file);
    {
        std::unique_ptr<juce::OutputStream> stream (temporary.getFile().createOutputStream());
        juce::PNGImageFormat png;
        if (stream == nullptr || ! png.writeImageToStream (image, *stream))
            throw std::runtime_error (("cannot write " + file.getFullPathName()).toStdString());
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        throw std::runtime_error (("cannot write " + file.getFullPathName()).toStdString());
}

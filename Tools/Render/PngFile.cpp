/*
 * Saves an image as PNG, replacing the target as the last step.
 */
#include "PngFile.h"

#include <stdexcept>

void PngFile::write (const juce::File& file, const juce::Image& image)
{
    const juce::TemporaryFile temporary (file);
    {
        // The inner scope closes the stream before the temporary file takes the target's place.
        std::unique_ptr<juce::OutputStream> stream (temporary.getFile().createOutputStream());
        juce::PNGImageFormat png;
        if (stream == nullptr || ! png.writeImageToStream (image, *stream))
            throw std::runtime_error (("cannot write " + file.getFullPathName()).toStdString());
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        throw std::runtime_error (("cannot write " + file.getFullPathName()).toStdString());
}

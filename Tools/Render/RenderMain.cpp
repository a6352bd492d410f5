// nimbara-render: runs audio files through the Nimbara processor offline.
#include "DemoSignal.h"
#include "ImpulseResponseAnalysis.h"
#include "ImpulseResponsePicture.h"
#include "OfflineRenderer.h"
#include "OutputFile.h"
#include "PngFile.h"
#include "RenderOptions.h"
#include "ToolMain.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

namespace
{
// A peak of 0.5 reads "-6.0 dBFS". Zero is handled apart, because gainToDecibels() would give its
// lower limit of -100 for it.
juce::String dbfs (float peak)
{
    return peak > 0.0f ? juce::String (juce::Decibels::gainToDecibels (peak), 1) + " dBFS" : juce::String ("-inf dBFS");
}

// Returns one or two channels and sets `sampleRate` once the file has passed the checks; after a
// file that fails them it is unchanged.
juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate)
{
    if (! file.existsAsFile())
        throw UsageError (("input file not found: " + file.getFullPathName()).toStdString());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // Lengths are int from here on. Half the int range leaves as much again for the tail that
    // render() adds.
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->sampleRate <= 0
        || reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        throw UsageError (("cannot read audio from " + file.getFullPathName()).toStdString());

    sampleRate = reader->sampleRate;
    // Files with more than two channels are cut down to two, the number the renderer works with.
    juce::AudioBuffer<float> audio (static_cast<int> (juce::jlimit (1u, 2u, reader->numChannels)),
                                    static_cast<int> (reader->lengthInSamples));
    if (! reader->read (&audio, 0, audio.getNumSamples(), 0, true, audio.getNumChannels() > 1))
        throw UsageError (("cannot read audio from " + file.getFullPathName()).toStdString());
    return audio;
}

// Writes through a temporary file so a failed write never leaves half a file behind.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // Deletes itself on the way out if an exception leaves before the final swap, so the target
    // keeps its old contents.
    const juce::TemporaryFile temporary (file);
    {
        std::unique_ptr<juce::OutputStream> stream (temporary.getFile().createOutputStream());
        if (stream == nullptr)
            throw std::runtime_error (("cannot write " + file.getFullPathName()).toStdString());

        juce::WavAudioFormat wav;
        // 32 bits means floating point in this format, so peaks above full scale are kept and not
        // clipped. The header is written for two channels, and `audio` must have as many.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
        // When no writer is made, the stream still belongs to the unique_ptr, so it is released
        // from there only after this check.
        if (writer == nullptr)
            throw std::runtime_error ("cannot create a WAV writer");
        stream.release(); // the writer owns the stream now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            throw std::runtime_error (("cannot write " + file.getFullPathName()).toStdString());
    }
    // Runs after the scope above has destroyed the writer, which completes the file header and
    // closes the stream.
    if (! temporary.overwriteTargetFileWithTemporary())
        throw std::runtime_error (("cannot write " + file.getFullPathName()).toStdString());
}

void printSummary (const juce::AudioBuffer<float>& input, const OfflineRenderer::Result& result, double sampleRate)
{
    std::cout << "input peak " << dbfs (input.getMagnitude (0, input.getNumSamples())) << ", output peak "
              << dbfs (result.audio.getMagnitude (0, result.audio.getNumSamples())) << "\n"
              << "rendered " << juce::String (result.seconds, 2) << " s (" << result.audio.getNumSamples() << " samples at "
              << sampleRate << " Hz) at " << juce::String (result.realTimeMultiple, 1) << "x real time\n";
}

OfflineRenderer::Result renderWithProgress (OfflineRenderer& renderer, const juce::AudioBuffer<float>& input,
                                            double sampleRate, int blockSize, double tailSeconds)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Progress goes to stderr and only to a terminal, so redirected output does not fill up with
    // carriage returns.
    const auto showProgress = isatty (STDERR_FILENO) != 0;
    bool shown = false;

    auto result = renderer.render (input, sampleRate, blockSize, tailSeconds, [&] (double fraction) {
        // Renders that finish within a second show nothing.
        if (showProgress && juce::Time::getMillisecondCounterHiRes() - started > 1000.0)
        {
            std::cerr << "\rrendering " << juce::roundToInt (fraction * 100.0) << "%" << std::flush;
            shown = true;
        }
    });

    // The callback is called at intervals and may stop short of the end, so the line is completed
    // here, and only if one was started.
    if (shown)
        std::cerr << "\rrendering 100%\n";
    return result;
}

// Goes from the broadest setting to the narrowest, each on top of the one before: a single
// parameter overrides the preset, and the preset overrides the state file.
void applySettings (OfflineRenderer& renderer, const RenderOptions& options)
{
    if (options.stateFile != juce::File())
        renderer.loadStateFile (options.stateFile);
    if (options.preset.isNotEmpty())
        renderer.loadPreset (options.preset);
    for (const auto& [id, value] : options.settings)
        renderer.setParameter (id, value);
}

// "Big Hall (2)" becomes "demo-big-hall-2.wav". Names that differ only in dropped characters would
// share one file.
juce::String fileNameFor (const juce::String& presetName)
{
    return "demo-"
           + presetName.toLowerCase().replaceCharacter (' ', '-').retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789-")
           + ".wav";
}

// Writes the dry signal and then one file per factory preset, replacing files of the same name.
int renderDemo (const juce::File& folder)
{
    const auto sampleRate = 48000.0;
    const auto dry = DemoSignal::create (sampleRate);

    // A folder that already exists counts as success.
    if (! folder.createDirectory())
        throw std::runtime_error (("cannot create " + folder.getFullPathName()).toStdString());

    const auto dryFile = folder.getChildFile ("demo-dry.wav");
    writeWav (dryFile, dry, sampleRate);
    std::cout << "wrote " << dryFile.getFullPathName() << " (the dry signal)\n";

    // One render per factory preset, each through a fresh processor as a host would load it.
    for (const auto& preset : BankManager::factoryPresets)
    {
        // A new renderer in each round also means that no tail or setting of the last preset
        // reaches the next.
        OfflineRenderer renderer;
        renderer.loadPreset (juce::String (BankManager::factoryBankName) + "/" + preset.name);
        // render() copies its input, so the same dry buffer serves every preset. The 6 s tail
        // leaves room for the reverberation after the signal ends.
        const auto result = renderer.render (dry, sampleRate, 512, 6.0);
        const auto file = folder.getChildFile (fileNameFor (preset.name));
        writeWav (file, result.audio, sampleRate);
        std::cout << "wrote " << file.getFullPathName() << " (\"" << preset.name << "\", output peak "
                  << dbfs (result.audio.getMagnitude (0, result.audio.getNumSamples())) << ", "
                  << juce::String (result.realTimeMultiple, 1) << "x real time)\n";
    }
    return 0;
}

// Builds the title of the picture, listing the settings in the order applySettings() applies them.
juce::String describeSettings (const RenderOptions& options)
{
    juce::StringArray parts;
    if (options.stateFile != juce::File())
        parts.add (options.stateFile.getFileName());
    if (options.preset.isNotEmpty())
        parts.add (options.preset);
    for (const auto& [id, value] : options.settings)
        parts.add (id + "=" + juce::String (value));
    return "Nimbara impulse response: "
           + (parts.isEmpty() ? juce::String ("default settings") : parts.joinIntoString (", "));
}

// Renders the response, prints its decay times and then writes the files asked for. Table and
// picture share one analysis, so their figures agree.
int renderImpulseResponse (OfflineRenderer& renderer, const RenderOptions& options)
{
    // The report below spells out the 120 dB and the 60 s in words, so a change here has to be
    // made there too.
    constexpr double sampleRate = 48000.0, maxSeconds = 60.0, floorDb = -120.0;

    // Both paths are checked before anything is rendered, so a bad one writes nothing.
    for (const auto& file : { options.impulsePicture, options.impulseWav })
        if (file != juce::File())
            OutputFile::checkWritable (file);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto showProgress = isatty (STDERR_FILENO) != 0;
    bool shown = false;
    // The fraction is of the longest time allowed. A response that dies away sooner ends the count
    // early, which is why the line names the limit and gets no closing 100%.
    const auto result = renderer.renderImpulse (sampleRate, options.blockSize, maxSeconds, floorDb, [&] (double fraction) {
        if (showProgress && juce::Time::getMillisecondCounterHiRes() - started > 1000.0)
        {
            std::cerr << "\rrendering " << juce::roundToInt (fraction * 100.0) << "% of " << maxSeconds << " s"
                      << std::flush;
            shown = true;
        }
    });
    if (shown)
        std::cerr << "\n";

    std::cout << "impulse response: " << juce::String (result.seconds, 2) << " s (" << result.audio.getNumSamples()
              << " samples) at " << sampleRate << " Hz, "
              << (result.diedAway ? "fell 120 dB below its peak" : "still above -120 dB at the 60 s limit") << " ("
              << juce::String (result.realTimeMultiple, 1) << "x real time)\n";

    const ImpulseResponseAnalysis analysis (result.audio, sampleRate);
    auto row = [] (const juce::String& name, const ImpulseResponseAnalysis::Band& band) {
        // Pads the number and its unit together to 10 characters, the width of the headings, so
        // the columns line up even with a dash.
        auto figure = [] (const std::optional<double>& value) {
            return (value.has_value() ? juce::String (*value, 2) + " s" : juce::String ("-")).paddedLeft (' ', 10);
        };
        std::cout << name.paddedRight (' ', 10) << figure (band.t30) << figure (band.edt) << "\n";
    };
    std::cout << juce::String ("band").paddedRight (' ', 10) << juce::String ("T30").paddedLeft (' ', 10)
              << juce::String ("EDT").paddedLeft (' ', 10) << "\n";
    for (const auto& band : analysis.getOctaveBands())
        row (band.centreHz < 1000.0 ? juce::String (juce::roundToInt (band.centreHz)) + " Hz"
                                    : juce::String (juce::roundToInt (band.centreHz / 1000.0)) + " kHz",
             band);
    row ("broadband", analysis.getBroadband());
    std::cout << "(\"-\": the band does not fall far enough below its peak for the figure)\n";

    // The response as the plug-in gives it for a unit impulse, unscaled, ready for a convolver.
    if (options.impulseWav != juce::File())
    {
        // Written before the picture, so it is already in place should drawing or saving the
        // picture fail.
        writeWav (options.impulseWav, result.audio, sampleRate);
        std::cout << "wrote " << options.impulseWav.getFullPathName() << " (the impulse response, stereo 32-bit float)\n";
    }

    if (options.impulsePicture != juce::File())
    {
        PngFile::write (options.impulsePicture,
                        ImpulseResponsePicture::draw (result.audio, analysis, describeSettings (options)));
        std::cout << "wrote " << options.impulsePicture.getFullPathName() << "\n";
    }
    return 0;
}

// Help and the demo end the run at once and ignore the remaining options. The lists and the
// printed state do not, so they can be combined with a render.
int run (const juce::StringArray& args)
{
    const auto options = RenderOptions::parse (args);

    if (options.help)
    {
        std::cout << RenderOptions::usage();
        return 0;
    }

    if (options.demoFolder != juce::File())
        return renderDemo (options.demoFolder);

    OfflineRenderer renderer;

    if (options.listParams)
        std::cout << renderer.describeParameters();
    if (options.listPresets)
        std::cout << renderer.describePresets();

    // Validate everything before anything is rendered or written.
    double sampleRate = 0.0;
    juce::AudioBuffer<float> input;
    if (options.input != juce::File())
        input = readAudio (options.input, sampleRate);

    // Comes before the state is printed, so the printout shows the settings in force for the
    // render.
    applySettings (renderer, options);

    if (options.printState)
        std::cout << renderer.stateXml() << "\n";

    // Takes precedence over an ordinary render: an input file given as well has been read and
    // checked by now, but is not rendered.
    if (options.rendersImpulse())
        return renderImpulseResponse (renderer, options);

    // Without an input the lists and the state were all there was to do.
    if (options.input == juce::File())
        return 0;

    // From here on there is an input, its rate is known and the settings are in place. Output has
    // the input's sample rate.
    const auto result = renderWithProgress (renderer, input, sampleRate, options.blockSize, options.tailSeconds);
    writeWav (options.output, result.audio, sampleRate);
    std::cout << "wrote " << options.output.getFullPathName() << "\n";
    printSummary (input, result, sampleRate);
    return 0;
}
} // namespace

int main (int argc, char* argv[]) { return runTool ("nimbara-render", argc, argv, run); }

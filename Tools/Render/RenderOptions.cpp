/*
 * Turns the renderer's command line into a checked RenderOptions value, or throws UsageError with
 * a message for the user. parse walks the arguments once from left to right, filling in fields as
 * it meets options and setting aside whatever is not an option as a file name. Options may come in
 * any order, so combinations are judged only after the loop: an impulse run, an input and output
 * pair, or a run that needs no files. An empty juce::File stands for a path that was not given,
 * and those later checks rely on it.
 */
#include "RenderOptions.h"

#include <cmath>
#include <cstdlib>

// The whole text has to be one number once the outer spaces are gone: " 12 " gives 12 and "1e3"
// gives 1000, while "12ms" is refused because strtod stops at the m.
double RenderOptions::parseNumber (const juce::String& text, const juce::String& what)
{
    const auto trimmed = text.trim();
    // start and end point into the storage of trimmed, so that string has to stay alive and
    // unchanged until the checks below are done.
    const auto* start = trimmed.toRawUTF8();
    char* end = nullptr;
    const auto value = std::strtod (start, &end);

    // The finite test is needed besides the end tests, because strtod reads "nan" and "inf" as
    // complete numbers and turns 1e999 into infinity. A NaN would pass a range check such as the
    // one for --tail, where both comparisons are false for it.
    if (trimmed.isEmpty() || end == start || *end != '\0' || ! std::isfinite (value))
        throw UsageError ((what + " is not a number: '" + text + "'").toStdString());

    return value;
}

std::pair<juce::String, double> RenderOptions::parseSetting (const juce::String& assignment)
{
    if (! assignment.containsChar ('='))
        throw UsageError (("--set takes ID=VALUE, not '" + assignment + "'").toStdString());
    // The split is at the first equals sign, so "a=b=1" gives the ID "a" and the text "b=1", which
    // parseNumber refuses. Whether a parameter has this ID is not checked here.
    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto number = assignment.fromFirstOccurrenceOf ("=", false, false);
    return { id, parseNumber (number, "value for " + id) };
}

namespace
{
// A relative path is taken from the working directory; an absolute one is kept as it is.
juce::File fileArgument (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); }
} // namespace

juce::String RenderOptions::usage()
{
    // The default block size is written out by hand here and has to match the initialiser of
    // blockSize. The limits enforced in parse are not listed.
    return "usage: nimbara-render [options] INPUT OUTPUT.wav\n"
           "       nimbara-render --ir PICTURE.png [--ir-wav RESPONSE.wav] [--set, --state, --preset options]\n"
           "       nimbara-render --list-params | --list-presets | --demo FOLDER\n"
           "\n"
           "Runs an audio file (WAV, AIFF, FLAC) through the Nimbara processor and writes a\n"
           "32-bit float WAV at the input's sample rate.\n"
           "\n"
           "  --set ID=VALUE      set a parameter to a real value as shown to the user (repeatable)\n"
           "  --state FILE        load a parameter state XML document first\n"
           "  --preset BANK/NAME  load a preset from a bank (before any --set)\n"
           "  --block N           block size in samples (default 512)\n"
           "  --tail SECONDS      silence appended so the reverb tail is rendered\n"
           "  --list-params       list identifier, name, range and default of every parameter\n"
           "  --list-presets      list every bank and its presets\n"
           "  --print-state       print the state XML after the settings\n"
           "  --demo FOLDER       render the built-in demo into FOLDER\n"
           "  --ir PICTURE.png    render the impulse response of the settings, print its decay\n"
           "                      times per octave band and draw its decay curves and spectrogram\n"
           "  --ir-wav FILE.wav   write that impulse response as a stereo 32-bit float WAV at\n"
           "                      48 kHz (with or without --ir): the output for a unit impulse\n"
           "                      on both channels, from the impulse on, not normalised\n";
}

RenderOptions RenderOptions::parse (const juce::StringArray& args)
{
    RenderOptions options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Takes the next argument and moves i onto it, so the loop does not read the value again
        // as an option or a file name. The value is taken whatever it looks like: in "--tail -1"
        // the -1 reaches the range check, and "--state --help" names a file called --help. arg
        // still refers to the option afterwards.
        auto value = [&]() -> juce::String {
            if (i + 1 >= args.size())
                throw UsageError ((arg + " needs a value").toStdString());
            return args[++i];
        };

        // Options are matched as whole words. What is left at the end of the chain is an unknown
        // option if it starts with two dashes, and a file name otherwise, even with a single dash
        // as in "-x". Repeated --set options add up in order, while for other options with a value
        // the last one wins.
        if (arg == "--set")
            options.settings.push_back (parseSetting (value()));
        else if (arg == "--state")
            options.stateFile = fileArgument (value());
        else if (arg == "--preset")
        {
            options.preset = value();
            // Only the slash is required here; whether the bank and the preset exist is not looked
            // up.
            if (! options.preset.containsChar ('/'))
                throw UsageError ("--preset takes BANK/PRESET");
        }
        else if (arg == "--block")
        {
            const auto n = parseNumber (value(), "--block");
            // The shift binds tighter than the comparison, so the upper limit is 1048576 itself.
            // The range is tested before the cast below, since converting a double that does not
            // fit an int is undefined, and the floor test refuses 256.5 instead of cutting it to
            // 256.
            if (n < 1 || n > 1 << 20 || n != std::floor (n))
                throw UsageError ("--block needs a whole number from 1 to 1048576");
            options.blockSize = static_cast<int> (n);
        }
        else if (arg == "--tail")
        {
            options.tailSeconds = parseNumber (value(), "--tail");
            if (options.tailSeconds < 0 || options.tailSeconds > 3600)
                throw UsageError ("--tail needs seconds from 0 to 3600");
        }
        else if (arg == "--demo")
            options.demoFolder = fileArgument (value());
        else if (arg == "--ir")
        {
            options.impulsePicture = fileArgument (value());
            if (! options.impulsePicture.hasFileExtension ("png"))
                throw UsageError ("--ir writes a PNG picture: give a path ending in .png");
        }
        else if (arg == "--ir-wav")
        {
            options.impulseWav = fileArgument (value());
            if (! options.impulseWav.hasFileExtension ("wav"))
                throw UsageError ("--ir-wav writes a WAV file: give a path ending in .wav");
        }
        else if (arg == "--list-params")
            options.listParams = true;
        else if (arg == "--list-presets")
            options.listPresets = true;
        else if (arg == "--print-state")
            options.printState = true;
        else if (arg == "--help" || arg == "-h")
            options.help = true;
        else if (arg.startsWith ("--"))
            throw UsageError (("unknown option " + arg).toStdString());
        else
            positional.add (arg);
    }

    // Tested before the file names are counted, because an impulse run has none and would
    // otherwise end in the "nothing to do" error. If both impulse options are given, the messages
    // name --ir.
    if (options.rendersImpulse())
    {
        // The impulse is the input and the picture and response the outputs, so neither file nor
        // tail applies.
        const auto option = options.impulsePicture != juce::File() ? "--ir" : "--ir-wav";
        if (! positional.isEmpty())
            throw UsageError (option + std::string (" renders its own impulse and takes no INPUT or OUTPUT file"));
        if (options.demoFolder != juce::File())
            throw UsageError (option + std::string (" and --demo cannot be combined"));
        // An explicit "--tail 0" equals the default and passes.
        if (options.tailSeconds > 0.0)
            throw UsageError (option + std::string (" renders until the response dies away; --tail does not apply"));
        // A folder can be called "out.png" and so get past the extension check in the loop. An
        // option that was not given is an empty File, which is no directory, and passes.
        for (const auto& [name, file] :
             { std::pair { "--ir", options.impulsePicture }, std::pair { "--ir-wav", options.impulseWav } })
            if (file.isDirectory())
                throw UsageError (
                    (name + juce::String (" needs a file path, not a folder: ") + file.getFullPathName()).toStdString());
    }
    else if (positional.size() == 2)
    {
        options.input = fileArgument (positional[0]);
        options.output = fileArgument (positional[1]);

        // Both paths are resolved by now, so "a.wav" and the full path of the same file count as
        // equal.
        if (options.input == options.output)
            throw UsageError ("the output path is the input path");
    }
    else if (positional.size() != 0)
        throw UsageError ("expected an input and an output file");
    else if (! (options.help || options.listParams || options.listPresets || options.printState
                || options.demoFolder != juce::File()))
        throw UsageError ("nothing to do (see --help)");

    // In an impulse run, or one without file names, input and output are still empty here.
    return options;
}

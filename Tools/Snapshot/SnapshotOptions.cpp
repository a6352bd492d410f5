/*
 * Reads the snapshot tool's command line into a SnapshotOptions value and throws UsageError at the
 * first thing it cannot accept. The loop in parse collects options in any order, checks each value
 * as it is read and sets other words aside. After the loop --help or --list ends the parsing
 * early; otherwise exactly two words must remain, the name to draw and the PNG to write. The name
 * is checked against the list the caller passes in, so this code does not depend on the registry.
 */
#include "SnapshotOptions.h"

#include "RenderOptions.h"

#include <cmath>

juce::String SnapshotOptions::usage()
{
    // The default for --ticks is inserted from defaultTicks and follows that constant. The other
    // limits and defaults are plain text and have to be changed together with parse and the field
    // initialisers.
    return "usage: nimbara-snapshot [options] NAME OUTPUT.png\n"
           "       nimbara-snapshot --list\n"
           "\n"
           "Draws one part of the Nimbara editor (or the whole editor) into a PNG, without a display.\n"
           "\n"
           "  --size WxH          lay the component out at W x H (default: its own size)\n"
           "  --scale S           picture pixels per component pixel, 0.1 to 8 (default 1)\n"
           "  --set ID=VALUE      set a parameter to a real value as shown to the user (repeatable)\n"
           "  --state FILE        load a parameter state XML document first\n"
           "  --level X           linear peak level shown by the meters and the visualiser, 0 to 16 (default 0)\n"
           "  --ticks N           animation frames advanced before drawing, 0 to 100000 (default "
           + juce::String (defaultTicks)
           + ")\n"
             "  --user-banks        use the user's bank folder (default: a throw-away one)\n"
             "  --list              list the names that can be drawn\n";
}

SnapshotOptions SnapshotOptions::parse (const juce::StringArray& args, const juce::StringArray& knownNames)
{
    SnapshotOptions options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        auto value = [&]() -> juce::String {
            if (i + 1 >= args.size())
                throw UsageError ((arg + " needs a value").toStdString());
            return args[++i];
        };

        if (arg == "--set")
            options.settings.push_back (RenderOptions::parseSetting (value()));
        else if (arg == "--state")
            options.stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (arg == "--size")
        {
            const auto size = value();
            // Only a lower-case x gets past this test. "640x480" then splits at its first x into
            // 640 and 480, while "640x480x2" leaves "480x2" for the height, which parseNumber
            // refuses.
            if (! size.containsChar ('x'))
                throw UsageError (("--size takes WxH, not '" + size + "'").toStdString());
            const auto w = RenderOptions::parseNumber (size.upToFirstOccurrenceOf ("x", false, true), "--size width");
            const auto h = RenderOptions::parseNumber (size.fromFirstOccurrenceOf ("x", false, true), "--size height");
            // With 1 as the smallest size, a width of 0 can only mean that --size was not given,
            // which is how the drawing code tells the two apart. The test also keeps the casts
            // below exact.
            if (w < 1 || h < 1 || w > 8192 || h > 8192 || w != std::floor (w) || h != std::floor (h))
                throw UsageError (("--size takes WxH in whole pixels from 1 to 8192, not '" + size + "'").toStdString());
            options.width = (int)w;
            options.height = (int)h;
        }
        else if (arg == "--scale")
        {
            options.scale = RenderOptions::parseNumber (value(), "--scale");
            // Both ends are allowed. Together with the largest --size, a scale of 8 asks for a
            // picture 8192 * 8 = 65536 pixels wide.
            if (options.scale < 0.1 || options.scale > 8.0)
                throw UsageError ("--scale needs a factor from 0.1 to 8");
        }
        else if (arg == "--level")
        {
            const auto level = RenderOptions::parseNumber (value(), "--level");
            // Checked as a double, before the value is narrowed to float.
            if (level < 0.0 || level > 16.0)
                throw UsageError ("--level needs a linear level from 0 to 16");
            options.level = (float)level;
        }
        else if (arg == "--ticks")
        {
            const auto ticks = RenderOptions::parseNumber (value(), "--ticks");
            // Zero is valid and means that the visualiser is not advanced before it is drawn.
            if (ticks < 0.0 || ticks > 100000.0 || ticks != std::floor (ticks))
                throw UsageError ("--ticks needs a whole number of frames from 0 to 100000");
            options.ticks = (int)ticks;
        }
        else if (arg == "--user-banks")
            options.userBanks = true;
        else if (arg == "--list")
            options.list = true;
        else if (arg == "--help" || arg == "-h")
            options.help = true;
        else if (arg.startsWith ("--"))
            throw UsageError (("unknown option " + arg).toStdString());
        else
            positional.add (arg);
    }

    // These two runs draw nothing, so name and output are returned empty and a stray file name is
    // an error. If both flags are set, the message is the one for --help, which the tool also
    // handles first.
    if (options.help || options.list)
    {
        if (! positional.isEmpty())
            throw UsageError (options.help ? "--help takes no NAME or OUTPUT" : "--list takes no NAME or OUTPUT");
        return options;
    }

    if (positional.size() != 2)
        throw UsageError ("expected a NAME and an OUTPUT.png (see --help)");

    options.name = positional[0];
    // The comparison is case-sensitive. The tool later looks the name up with at(), which throws
    // std::out_of_range for an unknown key; caught here, the mistake is reported as bad usage with
    // status 2 instead of 1.
    if (! knownNames.contains (options.name))
        throw UsageError (("nothing called '" + options.name + "' to draw (see --list)").toStdString());

    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    // Only the extension is looked at here; the tool calls checkWritable on the path before it
    // draws.
    if (! options.output.hasFileExtension ("png"))
        throw UsageError ("the output is a PNG picture: give a path ending in .png");

    return options;
}

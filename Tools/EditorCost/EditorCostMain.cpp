// nimbara-editor-cost: what the open editor costs a host, as a user pays it. Loads a built
// Nimbara.vst3 through the framework's VST3 hosting, processes noise on an audio thread in real
// time, and measures the whole process's CPU time (user + system, every thread) over stretches
// with the editor closed and stretches with it open in a real window, then prints both as a
// percentage of one core and their difference, the editor's cost. The closed and open stretches
// alternate (`--rounds`, each S / rounds long), so that a change in the machine's other load
// during the run falls on both alike; each round's difference is printed too, to show the noise.
//
// Usage: nimbara-editor-cost MODULE.vst3 [--seconds S] [--rounds N] [--size WxH] [--set ID=TEXT ...] [--empty]
//   S is the time closed and the time open (each in all); N rounds of closed, then open.
//   --set gives a parameter its value as the plug-in's own text ("Cave", "100", "30").
//   --empty opens the host's window with nothing of the plug-in's in it: what the window itself
//   costs the process (its own vertical-blank timer, its paints), the floor under any editor.
// Needs an X display with a window manager. A benchmark to run by hand: nothing is asserted.
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sys/resource.h>
#include <thread>

namespace
{
struct Options
{
    juce::File module;
    double seconds = 20.0;
    int rounds = 4;
    int width = 1120, height = 680;
    bool empty = false; // the host's window alone, holding nothing of the plug-in's
    juce::StringPairArray settings;
};

Options parse (const juce::StringArray& args)
{
    Options options;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto next = [&] {
            if (i + 1 >= args.size())
                throw std::runtime_error ((arg + " needs a value").toStdString());
            return args[++i];
        };
        if (arg == "--seconds")
            options.seconds = next().getDoubleValue();
        else if (arg == "--rounds")
            options.rounds = next().getIntValue();
        else if (arg == "--size")
        {
            const auto size = next();
            options.width = size.upToFirstOccurrenceOf ("x", false, false).getIntValue();
            options.height = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();
        }
        else if (arg == "--empty")
            options.empty = true;
        else if (arg == "--set")
        {
            const auto setting = next();
            options.settings.set (setting.upToFirstOccurrenceOf ("=", false, false),
                                  setting.fromFirstOccurrenceOf ("=", false, false));
        }
        else if (arg.startsWith ("--"))
            throw std::runtime_error (("unknown option " + arg).toStdString());
        else
            options.module = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
    }
    if (! options.module.exists() || options.seconds <= 0.0 || options.rounds <= 0 || options.width <= 0
        || options.height <= 0)
        throw std::runtime_error (
            "usage: nimbara-editor-cost MODULE.vst3 [--seconds S] [--rounds N] [--size WxH] [--set ID=TEXT] [--empty]");
    return options;
}

// The VST3 client's id for a parameter identifier: its 32-bit string hash, top bit cleared.
juce::String hostIdFor (const juce::String& identifier)
{
    uint32_t hash = 0;
    for (const auto c : identifier.toStdString())
        hash = hash * 31u + (uint32_t)(unsigned char)c;
    return juce::String (hash & 0x7fffffffu);
}

juce::AudioProcessorParameter& parameterFor (juce::AudioPluginInstance& instance, const juce::String& identifier)
{
    for (auto* p : instance.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == hostIdFor (identifier))
                return *p;
    throw std::runtime_error (("no parameter " + identifier).toStdString());
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double)t.tv_sec + (double)t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// Noise in 512-sample blocks at 48 kHz, paced in real time, as a host's audio callback.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& p) : instance (p)
    {
        thread = std::thread ([this] { run(); });
    }
    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (3);
        auto next = std::chrono::steady_clock::now();
        while (! stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < blockSize; ++n)
                    buffer.setSample (ch, n, (random.nextFloat() - 0.5f) * 0.5f);
            instance.processBlock (buffer, midi);
            next += std::chrono::microseconds (10667);
            std::this_thread::sleep_until (next);
        }
    }

    static constexpr int blockSize = 512;
    juce::AudioPluginInstance& instance;
    std::atomic<bool> stop { false };
    std::thread thread;
};

// What an empty window of the host's shows: the cost of the window itself, with nothing of the
// plug-in's in it.
struct EmptyWindowContent : juce::Component
{
    EmptyWindowContent() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

// The process's CPU time and the wall time while the message loop ran for `seconds`.
struct Usage
{
    double cpu = 0.0, wall = 0.0;
    Usage& operator+= (const Usage& o)
    {
        cpu += o.cpu;
        wall += o.wall;
        return *this;
    }
    double percent() const { return wall > 0.0 ? 100.0 * cpu / wall : 0.0; }
};

Usage measure (double seconds)
{
    const auto cpuBefore = processCpuSeconds();
    const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
    juce::MessageManager::getInstance()->runDispatchLoopUntil ((int)(seconds * 1000.0));
    return { processCpuSeconds() - cpuBefore, (juce::Time::getMillisecondCounterHiRes() - wallBefore) * 1.0e-3 };
}

int run (const Options& options)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, options.module.getFullPathName());
    if (types.size() != 1)
        throw std::runtime_error (("no plug-in in " + options.module.getFullPathName()).toStdString());

    juce::String error;
    const auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    if (instance == nullptr)
        throw std::runtime_error (error.toStdString());

    for (const auto& id : options.settings.getAllKeys())
    {
        auto& parameter = parameterFor (*instance, id);
        parameter.setValueNotifyingHost (parameter.getValueForText (options.settings[id]));
        std::cerr << id << " = " << parameter.getCurrentValueAsText() << "\n";
    }

    instance->setPlayConfigDetails (2, 2, 48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    const AudioThread audio (*instance);
    const auto settle = 2.0;

    measure (settle);
    const auto stretch = options.seconds / options.rounds;
    Usage closed, open;
    juce::String size, rounds; // each round's open minus closed: how far apart they lie shows the noise
    for (int round = 0; round < options.rounds; ++round)
    {
        const auto closedRound = measure (stretch);
        closed += closedRound;

        std::unique_ptr<juce::Component> editor;
        if (options.empty)
            editor = std::make_unique<EmptyWindowContent>();
        else
            editor.reset (instance->createEditorIfNeeded());
        if (editor == nullptr)
            throw std::runtime_error ("the plug-in made no editor");
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        editor->setSize (options.width, options.height);
        measure (settle); // the window maps, the first full paint, the visualiser's smoothing settles
        size = juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight());
        const auto openRound = measure (stretch);
        open += openRound;
        rounds << juce::String (openRound.percent() - closedRound.percent(), 2) << " ";
        editor.reset();
        measure (0.5); // the window goes
    }

    std::printf ("rounds, open minus closed (%%): %s\n", rounds.trim().toRawUTF8());
    std::printf ("window %s: closed %.2f %%, open %.2f %%, editor %.2f %% of one core\n", size.toRawUTF8(), closed.percent(),
                 open.percent(), open.percent() - closed.percent());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    try
    {
        juce::StringArray args;
        for (int i = 1; i < argc; ++i)
            args.add (argv[i]);
        return run (parse (args));
    }
    catch (const std::exception& e)
    {
        std::cerr << "nimbara-editor-cost: " << e.what() << "\n";
        return 2;
    }
}

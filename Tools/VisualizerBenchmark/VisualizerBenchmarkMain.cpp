// nimbara-visualizer-bench: times one visualiser frame (tick plus paint) at 556 × 430 in the
// software renderer, at 100 % and 200 % scale, and prints median, 99th percentile and worst frame
// in thread CPU time (and the median in wall time, which other load on the machine inflates).
// Besides the costliest settings of each mode it times lighter settings and the card alone (the
// two full-size fills every frame starts with), so the figures show where the time goes.
// Usage: nimbara-visualizer-bench [FRAMES [CASE]] (CASE: only the rows whose name starts with it,
// for a profiler).
#include "OfflineRenderer.h"

#include "Editor/LookAndFeel/CustomLookAndFeel.h"
#include "Editor/Visualizer/ReverbVisualizerComponent.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

namespace
{
constexpr int width = 556, height = 430;

double threadMicros()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1.0e6 + (double)t.tv_nsec * 1.0e-3;
}

double wallMicros()
{
    return std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Figures
{
    double median, p99, worst, mean, wallMedian;
};

double quantile (const std::vector<double>& sorted, double q) { return sorted[(size_t)(q * (double)(sorted.size() - 1))]; }

Figures time (const std::function<void()>& frame, int frames)
{
    for (int i = 0; i < 100; ++i) // warm up; the visualiser's smoothing settles meanwhile
        frame();

    std::vector<double> cpu, wall;
    cpu.reserve ((size_t)frames);
    wall.reserve ((size_t)frames);
    for (int i = 0; i < frames; ++i)
    {
        const auto c0 = threadMicros(), w0 = wallMicros();
        frame();
        cpu.push_back (threadMicros() - c0);
        wall.push_back (wallMicros() - w0);
    }
    std::sort (cpu.begin(), cpu.end());
    std::sort (wall.begin(), wall.end());
    double sum = 0.0;
    for (const auto c : cpu)
        sum += c;
    return { quantile (cpu, 0.5), quantile (cpu, 0.99), cpu.back(), sum / (double)frames, quantile (wall, 0.5) };
}

juce::Image canvas (double scale)
{
    return { juce::Image::ARGB, juce::roundToInt (width * scale), juce::roundToInt (height * scale), true,
             juce::SoftwareImageType() };
}

struct Settings
{
    const char* name;
    int mode;
    double epic, diffusion, decay, size;
    float level;
};

Figures measureVisualiser (const Settings& s, double scale, int frames, const juce::File& banks)
{
    OfflineRenderer renderer (banks);
    renderer.setParameter ("mode", s.mode);
    renderer.setParameter ("epicEngine", s.epic);
    renderer.setParameter ("diffusion", s.diffusion);
    renderer.setParameter ("decaySec", s.decay);
    renderer.setParameter ("size", s.size);
    const juce::AudioBuffer<float> silence (2, 512);
    renderer.render (silence, 48000.0, 512, 0.0); // publishes the snapshot
    auto& processor = renderer.getProcessor();
    processor.wetLevel.store (s.level);

    ReverbVisualizerComponent visualiser (processor);
    // The tool runs no message loop, so the frame clock never ticks: frames are driven here.
    visualiser.setSize (width, height);
    auto image = canvas (scale);
    return time (
        [&] {
            visualiser.tick();
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale ((float)scale));
            visualiser.paintEntireComponent (g, false);
        },
        frames);
}

// The first two steps of every frame, on their own: the card and its shadow over the whole size.
Figures measureCard (double scale, int frames)
{
    auto image = canvas (scale);
    return time (
        [&] {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale ((float)scale));
            drawPanelBackground (g, { 0.0f, 0.0f, (float)width, (float)height }, false);
            g.setColour (juce::Colour (0x66090b10));
            g.fillRoundedRectangle ({ 1.0f, 1.0f, width - 2.0f, height - 2.0f }, 8.0f);
        },
        frames);
}

void row (const char* name, double scale, const Figures& f)
{
    std::printf ("%-34s %5.0f%% %9.3f %9.3f %9.3f %9.3f %9.1f%% %10.3f\n", name, scale * 100.0, f.median / 1000.0,
                 f.p99 / 1000.0, f.worst / 1000.0, f.mean / 1000.0,
                 f.mean / 1000.0 * 30.0 / 10.0, // ms per frame × 30 frames / 1000 ms, in percent
                 f.wallMedian / 1000.0);
    std::fflush (stdout);
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const int frames = argc > 1 ? std::max (10, std::atoi (argv[1])) : 2000;
    const juce::String only = argc > 2 ? argv[2] : "";
    const auto wanted = [&] (const char* name) { return juce::String (name).startsWith (only); };

    // Captions draw in the editor's typeface, as in the plug-in.
    CustomLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    const auto banks = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getNonexistentChildFile ("nimbara-visualizer-bench", {}, false);
    banks.createDirectory();

    // Worst: Epic 100 (shafts, halo, inner figures), diffusion 100 (every spark; in Hall the
    // diagonal rings), decay 30 s (five trails), size 150 % and a full-scale wet level (widest
    // lines). Light: Epic 0, diffusion 0, one trail, size 100 %, silence.
    const Settings cases[] = {
        { "Hall worst", 1, 100.0, 100.0, 30.0, 150.0, 1.0f }, { "Room worst", 0, 100.0, 100.0, 30.0, 150.0, 1.0f },
        { "Cave worst", 2, 100.0, 100.0, 30.0, 150.0, 1.0f }, { "Hall light", 1, 0.0, 0.0, 1.0, 100.0, 0.0f },
        { "Room light", 0, 0.0, 0.0, 1.0, 100.0, 0.0f },      { "Cave light", 2, 0.0, 0.0, 1.0, 100.0, 0.0f },
    };

    std::printf ("Visualiser frame (tick + paint) at %d x %d, software renderer, %d frames each; thread CPU time\n\n", width,
                 height, frames);
    std::printf ("%-34s %6s %9s %9s %9s %9s %10s %10s\n", "case", "scale", "median", "p99", "worst", "mean", "core@30fps",
                 "wall med");
    std::printf ("%-34s %6s %9s %9s %9s %9s %10s %10s\n", "", "", "ms", "ms", "ms", "ms", "", "ms");
    for (const auto scale : { 1.0, 2.0 })
    {
        for (const auto& settings : cases)
            if (wanted (settings.name))
                row (settings.name, scale, measureVisualiser (settings, scale, frames, banks));
        if (wanted ("card"))
            row ("card and shadow alone", scale, measureCard (scale, frames));
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    banks.deleteRecursively();
    return 0;
}

// nimbara-editor-bench: what the open editor costs the message thread per 33 ms tick while an
// audio thread processes noise, at 100 % and 200 % window size, in the software renderer.
//
// Each tick does what the editor's frame clock and the window's repaint do: the visualiser and
// the epic panel's meters advance, then the areas they asked to repaint are cleared and painted
// through the editor, as a software-rendered X11 window does (a window of its own without a
// display, in which the editor shows and its repaints are gathered). Ticks run on a 33 ms clock
// for the whole duration; the program prints median and worst tick in thread CPU time and in wall
// time. What the X server and the kernel then do is not counted here.
//
// Usage: nimbara-editor-bench [SECONDS [CASE [SCALE]]] (default 10 s per case and scale, every
// case at 100 % and 200 %: six runs; CASE 0, 1 or 2 and SCALE 100 or 200 pick one, for profiling).
// NIMBARA_BENCH_STEPPED=1 processes the audio between ticks on the same thread instead, so that a
// profiler sees the same frames in every run.
#include "HeadlessWindow.h"
#include "OfflineRenderer.h"

#include "Editor/Controls/LevelMeterComponent.h"
#include "Editor/Panels/EpicPanelComponent.h"
#include "Editor/Visualizer/ReverbVisualizerComponent.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace
{
double threadMillis()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1.0e3 + (double)t.tv_nsec * 1.0e-6;
}

template <typename Type>
void collect (juce::Component& parent, std::vector<Type*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* wanted = dynamic_cast<Type*> (child))
            found.push_back (wanted);
        collect (*child, found);
    }
}

// Processes noise in 512-sample blocks at 48 kHz: in real time on a thread of its own, or, stepped
// (for profiling, where the same frames must be drawn from run to run), three blocks before each
// tick on the caller's thread.
struct AudioThread
{
    AudioThread (NimbaraAudioProcessor& p, bool steppedByTicks) : processor (p), stepped (steppedByTicks)
    {
        processor.prepareToPlay (48000.0, 512);
        if (stepped)
            return;
        thread = std::thread ([this] {
            auto next = std::chrono::steady_clock::now();
            while (! stop.load())
            {
                processNoise();
                next += std::chrono::microseconds (10667);
                std::this_thread::sleep_until (next);
            }
        });
    }
    ~AudioThread()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }

    void beforeTick()
    {
        if (stepped)
            for (int i = 0; i < 3; ++i)
                processNoise();
    }

    void processNoise()
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < 512; ++n)
                buffer.setSample (ch, n, (random.nextFloat() - 0.5f) * 0.5f);
        processor.processBlock (buffer, midi);
    }

    NimbaraAudioProcessor& processor;
    const bool stepped;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
    juce::Random random { 3 };
    std::atomic<bool> stop { false };
    std::thread thread;
};

struct Figures
{
    double cpuMedian, cpuWorst, wallMedian, wallWorst;
    int ticks;
    double repaintedShare; // of the window's pixels, on average a tick
    double rectangles;     // repainted, on average a tick
};

// What one tick paints: everything a window's repaint of the dirty areas draws, or only the
// editor's own background there (to show what the background costs of the whole).
enum class Paint
{
    everything,
    backgroundOnly
};

Figures run (NimbaraAudioProcessor& processor, AudioThread& audio, int width, int height, double seconds, Paint paint)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->setSize (width, height);
    HeadlessWindow window;
    window.setSize (width, height);
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    window.setVisible (true);

    std::vector<ReverbVisualizerComponent*> visualisers;
    std::vector<EpicPanelComponent*> epicPanels;
    collect (*editor, visualisers);
    collect (*editor, epicPanels);

    // The window's pixels, as a software-rendered X11 peer keeps them (four bytes a pixel), first
    // drawn whole.
    juce::Image pixels (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (pixels);
        window.paintEntireComponent (g, false);
    }
    window.dirty().clear();

    std::vector<double> cpu, wall;
    double repainted = 0.0, rectangles = 0.0;
    const auto ticks = (int)(seconds * 1000.0 / 33.0);
    auto next = std::chrono::steady_clock::now();

    for (int i = 0; i < ticks; ++i)
    {
        std::this_thread::sleep_until (next);
        next += std::chrono::milliseconds (33);
        audio.beforeTick();

        auto c0 = threadMillis();
        auto w0 = std::chrono::steady_clock::now();

        for (auto* v : visualisers)
            v->tick();
        for (auto* e : epicPanels)
            e->tick();
        if (paint == Paint::backgroundOnly) // the background's share alone: the ticks not counted
        {
            c0 = threadMillis();
            w0 = std::chrono::steady_clock::now();
        }

        // As the peer paints what was asked for: each area cleared, then painted through the
        // editor, clipped to them all.
        auto& dirty = window.dirty();
        if (! dirty.isEmpty())
        {
            for (const auto& area : dirty)
                repainted += (double)area.getWidth() * (double)area.getHeight();
            rectangles += dirty.getNumRectangles();
            for (const auto& area : dirty)
                pixels.clear (area);
            // Through the renderer the window's look and feel makes, as the peer paints.
            const auto context = window.getLookAndFeel().createGraphicsContext (pixels, {}, dirty);
            juce::Graphics g (*context);
            if (paint == Paint::everything)
                window.paintEntireComponent (g, false);
            else
                editor->paint (g);
            dirty.clear();
        }

        cpu.push_back (threadMillis() - c0);
        wall.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - w0).count());
    }

    std::sort (cpu.begin(), cpu.end());
    std::sort (wall.begin(), wall.end());
    Figures f {};
    f.cpuMedian = cpu[cpu.size() / 2];
    f.cpuWorst = cpu.back();
    f.wallMedian = wall[wall.size() / 2];
    f.wallWorst = wall.back();
    f.ticks = ticks;
    f.repaintedShare = repainted / ticks / ((double)width * (double)height);
    f.rectangles = rectangles / ticks;
    return f;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 10.0;
    const auto onlyCase = argc > 2 ? std::atoi (argv[2]) : -1;
    const auto onlyScale = argc > 3 ? std::atof (argv[3]) / 100.0 : 0.0;

    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("nimbara-editor-bench", {});
    folder.createDirectory();
    {
        OfflineRenderer renderer (folder);
        auto& processor = renderer.getProcessor();
        AudioThread audio (processor, std::getenv ("NIMBARA_BENCH_STEPPED") != nullptr);
        std::printf ("message-thread cost per 33 ms tick (visualiser and meters advanced, their areas repainted through "
                     "the editor), software renderer, audio running\n");

        // The busiest picture (Cave, the Epic Engine at full, a long tail) and the default settings.
        const struct
        {
            const char* name;
            float mode, epic, decay, diffusion, size;
            Paint paint;
        } cases[] = {
            { "busiest (Cave, Epic 100)", 2.0f, 100.0f, 30.0f, 100.0f, 150.0f, Paint::everything },
            { "defaults (Room, Epic 0)", 0.0f, 0.0f, 1.8f, 70.0f, 100.0f, Paint::everything },
            { "background alone, Epic 100", 2.0f, 100.0f, 30.0f, 100.0f, 150.0f, Paint::backgroundOnly },
        };
        for (const auto& c : cases)
        {
            if (onlyCase >= 0 && &c != &cases[onlyCase])
                continue;
            renderer.setParameter ("mode", c.mode);
            renderer.setParameter ("epicEngine", c.epic);
            renderer.setParameter ("decaySec", c.decay);
            renderer.setParameter ("diffusion", c.diffusion);
            renderer.setParameter ("size", c.size);
            for (const auto scale : { 1.0, 2.0 })
            {
                if (onlyScale > 0.0 && scale != onlyScale)
                    continue;
                const auto f = run (processor, audio, (int)(1120 * scale), (int)(680 * scale), seconds, c.paint);
                std::printf ("%-28s %3.0f %% (%4d x %4d), %d ticks: CPU median %6.2f ms, worst %6.2f ms; wall median "
                             "%6.2f ms, worst %6.2f ms; %4.1f %% of the window repainted a tick, in %.1f rectangles\n",
                             c.name, scale * 100.0, (int)(1120 * scale), (int)(680 * scale), f.ticks, f.cpuMedian,
                             f.cpuWorst, f.wallMedian, f.wallWorst, 100.0 * f.repaintedShare, f.rectangles);
            }
        }
    }
    folder.deleteRecursively();
    return 0;
}

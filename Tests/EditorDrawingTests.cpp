// How the editor keeps its drawing cheap: layers drawn once and reused, frames compared tile by
// tile, meters that repaint only when their bar changes, and nothing drawn while hidden.
#include "EditorTestSupport.h"
#include "HeadlessWindow.h"
#include "ProcessorHarness.h"

#include "Editor/Controls/LevelMeterComponent.h"
#include "Editor/Drawing/DirectCopyRenderer.h"
#include "Editor/Drawing/FrameClock.h"
#include "Editor/Drawing/LayerCache.h"
#include "Editor/Panels/EpicPanelComponent.h"
#include "Editor/Panels/SectionPanelComponent.h"
#include "Editor/Visualizer/BitWords.h"
#include "Editor/Visualizer/FrameDifference.h"
#include "Editor/Visualizer/ReverbVisualizerComponent.h"
#include "Editor/Visualizer/TileMap.h"
#include "Editor/Visualizer/VisualizerCanvas.h"
#include "Editor/Visualizer/WidePixels.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace juce
{
// The framework's own step of its message loop (the test program has no modal loops to call).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

using namespace EditorTest;

namespace
{
juce::Image blank (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), juce::Colours::black);
    return image;
}

juce::String describe (const juce::RectangleList<int>& areas)
{
    juce::StringArray parts;
    for (const auto& r : areas)
        parts.add (r.toString());
    return parts.joinIntoString ("; ");
}

// Counts what a component is asked to repaint and how often it is painted, and paints it as
// usual. Installed as its cached image, the one hook the framework calls on both; the component
// owns it (`install` returns it for reading).
struct CountingImage : juce::CachedComponentImage
{
    static CountingImage& install (juce::Component& c)
    {
        auto* counter = new CountingImage (c);
        c.setCachedComponentImage (counter);
        return *counter;
    }

    explicit CountingImage (juce::Component& c) : owner (c) {}
    void paint (juce::Graphics& g) override
    {
        ++paints;
        owner.paintEntireComponent (g, false);
    }
    bool invalidateAll() override
    {
        ++repaints;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        ++repaints;
        lastArea = area;
        return true;
    }
    void releaseResources() override {}

    juce::Component& owner;
    int paints = 0, repaints = 0;
    juce::Rectangle<int> lastArea;
};
} // namespace

TEST (FrameDifference, FindsTheTilesThatChanged)
{
    const struct
    {
        const char* what;
        std::vector<juce::Point<int>> changedPixels;
        juce::String expected;
    } cases[] = {
        { "nothing", {}, "" },
        { "one pixel", { { 20, 5 } }, "16 0 16 16" },
        { "a pixel in the last, narrower column and row", { { 49, 38 } }, "48 32 2 7" },
        { "neighbours in a row join", { { 1, 1 }, { 17, 1 }, { 40, 2 } }, "0 0 48 16" },
        { "the same run on rows below extends it", { { 17, 1 }, { 18, 20 }, { 30, 33 } }, "16 0 16 39" },
        { "separate runs stay apart", { { 1, 1 }, { 40, 1 } }, "0 0 16 16; 32 0 16 16" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = blank (50, 39);
        auto after = before.createCopy();
        for (const auto& p : c.changedPixels)
            after.setPixelAt (p.x, p.y, juce::Colours::white);
        EXPECT_EQ (describe (FrameDifference::changedTiles (before, after, 16)), c.expected);
    }

    // Within a map of tiles, only those tiles are compared.
    const auto before = blank (50, 39);
    auto after = before.createCopy();
    for (const auto p : { juce::Point<int> (20, 5), juce::Point<int> (40, 2), juce::Point<int> (49, 38) })
        after.setPixelAt (p.x, p.y, juce::Colours::white);
    TileMap within;
    within.reset (50, 39);
    within.add ({ 17, 3, 2, 20 }); // the tiles at columns 1, rows 0 and 1
    within.add ({ 49, 38, 1, 1 });
    EXPECT_EQ (describe (FrameDifference::changedTiles (before, after, 16, &within)), "16 0 16 16; 48 32 2 7");
}

// Runs of marked tiles, where they meet the ends of the map's 64-bit words and the picture's edge.
TEST (TileMap, GivesRunsOfMarkedTilesAcrossItsWords)
{
    TileMap tiles;
    tiles.reset (2100, 40); // 132 columns, the last 4 pixels wide; 3 rows, the last 8 high
    const struct
    {
        juce::Rectangle<int> marked;
        const char* runs;
    } cases[] = {
        { { 80, 0, 1, 1 }, "80 0 16 16" },        { { 1000, 0, 140, 1 }, "992 0 160 16" }, // over the end of the first word
        { { 1023, 0, 2, 1 }, "1008 0 32 16" },    // its last and the next one's first tile
        { { 2040, 39, 100, 1 }, "2032 32 68 8" }, // to the last, narrower column and row
        { { 0, 0, 2100, 1 }, "0 0 2100 16" },     // every word full
        { { 1024, 20, 1, 1 }, "1024 16 16 16" },  // alone at a word's first bit
    };
    for (const auto& c : cases)
    {
        tiles.clear();
        tiles.add (c.marked);
        juce::StringArray runs;
        tiles.forEachRun ([&] (juce::Rectangle<int> r) { runs.add (r.toString()); });
        EXPECT_EQ (runs.joinIntoString ("; "), c.runs) << c.marked.toString();
    }

    // Several runs on one row, gathered from groups of four pixels.
    tiles.clear();
    const std::uint64_t groups[] = { 0x8000000000000001ull, 0x1ull }; // pixels 400, 652 and 656
    tiles.addGroups (1, 100, groups, 2);
    juce::StringArray runs;
    tiles.forEachRun ([&] (juce::Rectangle<int> r) { runs.add (r.toString()); });
    EXPECT_EQ (runs.joinIntoString ("; "), "400 16 16 16; 640 16 32 16");
}

// A run of bits set by its first index and count, within a word and over the ends of words.
TEST (BitWords, SetRunSetsItsBitsAndNoOthers)
{
    const struct
    {
        int first, more;
    } cases[] = { { 0, 0 }, { 5, 2 }, { 0, 63 }, { 63, 0 }, { 62, 1 }, { 63, 1 }, { 60, 10 }, { 1, 63 }, { 64, 127 } };
    for (const auto& c : cases)
    {
        std::uint64_t words[4] = {};
        BitWords::setRun (words, c.first, c.more);
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ ((words[i >> 6] >> (i & 63)) & 1, i >= c.first && i <= c.first + c.more ? 1u : 0u)
                << "first " << c.first << ", more " << c.more << ", bit " << i;
    }
}

// A window pays per rectangle it repaints and per pixel: many changed tiles become a few regions
// that cover them all without repainting much more than changed.
TEST (FrameDifference, GathersManyTilesIntoAFewRegions)
{
    const auto tiles = [] (std::initializer_list<juce::Rectangle<int>> rects) {
        juce::RectangleList<int> list;
        for (auto r : rects)
            list.addWithoutMerging (r);
        return list;
    };
    const auto row = [] (int y, int from, int to) {
        juce::RectangleList<int> list;
        for (int x = from; x < to; x += 32)
            list.addWithoutMerging ({ x, y, 16, 16 });
        return list;
    };
    auto twoBands = row (0, 0, 512);
    twoBands.add (row (16, 0, 512));
    twoBands.add (row (400, 0, 512));
    auto scattered = row (0, 0, 512);
    for (int y = 48; y < 512; y += 32)
        scattered.add (row (y, 0, 512));
    auto corners = tiles ({ { 0, 0, 16, 16 }, { 496, 0, 16, 16 }, { 0, 496, 16, 16 }, { 496, 496, 16, 16 } });
    corners.add (row (240, 0, 512));

    const struct
    {
        const char* what;
        juce::RectangleList<int> areas;
        int regions;
        double mostPixels; // the regions' pixels together
    } cases[] = {
        { "a few stay as they are", tiles ({ { 0, 0, 16, 16 }, { 300, 300, 16, 16 } }), 2, 2 * 256 },
        { "a row of tiles with gaps becomes its box", row (0, 0, 512), 1, 512 * 16 },
        { "bands far apart stay apart", twoBands, 2, 512 * 48 },
        { "tiles in the corners and a row across stay apart", corners, 5, 4 * 256 + 512 * 16 },
        { "tiles spread everywhere become at most eight regions", scattered, 8, 512.0 * 512 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto regions = FrameDifference::fewRegions (c.areas);
        EXPECT_LE (regions.getNumRectangles(), c.regions) << describe (regions);
        EXPECT_GE (regions.getNumRectangles(), juce::jmin (c.regions, 2)) << describe (regions);
        double pixels = 0;
        for (const auto& r : regions)
            pixels += (double)r.getWidth() * r.getHeight();
        EXPECT_LE (pixels, c.mostPixels) << describe (regions);
        for (const auto& area : c.areas)
            EXPECT_TRUE (regions.containsRectangle (area)) << area.toString();
    }
}

TEST (LayerCache, PaintsALayerOnlyWhenItsSizeScaleOrVersionChanges)
{
    LayerCache cache (LayerCache::Kind::transparent);
    juce::Image target (juce::Image::ARGB, 400, 300, true, juce::SoftwareImageType());
    juce::Component component;
    int painted = 0;
    const auto draw = [&] (float scale, int w, int h, juce::uint32 version) {
        component.setSize (w, h);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        cache.draw (g, component, version, [&] (juce::Graphics& layer) {
            ++painted;
            layer.setColour (juce::Colours::red);
            layer.fillRect (0, 0, w, h);
        });
    };

    const struct
    {
        float scale;
        int w, h;
        juce::uint32 version;
        int paintedSoFar;
    } steps[] = {
        { 1.0f, 100, 80, 0, 1 }, { 1.0f, 100, 80, 0, 1 }, // the same again: copied
        { 1.0f, 100, 80, 7, 2 },                          // new contents
        { 2.0f, 100, 80, 7, 3 },                          // a denser screen
        { 2.0f, 60, 40, 7, 4 },                           // a smaller window (the buffer is kept)
        { 2.0f, 60, 40, 7, 4 },
    };
    for (const auto& step : steps)
    {
        draw (step.scale, step.w, step.h, step.version);
        EXPECT_EQ (painted, step.paintedSoFar) << step.scale << " " << step.w << " x " << step.h;
        EXPECT_EQ (target.getPixelAt (juce::roundToInt ((float)step.w * step.scale) - 1, 0), juce::Colours::red);
    }
    EXPECT_EQ (cache.getRenderCount(), painted);
}

TEST (LevelMeter, RepaintsOnlyWhereItsBarChanges)
{
    float level = 0.0f;
    LevelMeterComponent meter ("OUT", [&level] { return level; });
    meter.setSize (210, 14);
    meter.setVisible (true);
    auto& counter = CountingImage::install (meter);
    draw (meter);
    const auto barEnd = [] (float l) {
        const auto bar = LevelMeterComponent::barFor (l, 210.0f, 14.0f);
        return bar.cyan.getRight();
    };

    const struct
    {
        float level;
        bool repaints;
    } steps[] = {
        { 0.0f, false },   // as drawn
        { 0.005f, false }, // below -40 dB: still an empty trough
        { 0.5f, true },    // a bar
        { 0.5f, false },   // already asked for
        { 0.6f, true },    // a longer bar: only between the two ends
        { 2.0f, true },    // into the red: from the cyan's end to the red's
    };
    for (const auto& step : steps)
    {
        const auto before = counter.repaints;
        const auto endBefore = barEnd (level);
        level = step.level;
        EXPECT_EQ (meter.refresh(), step.repaints) << step.level;
        EXPECT_EQ (counter.repaints - before, step.repaints ? 1 : 0) << step.level;
        if (step.repaints && step.level == 0.6f)
        {
            EXPECT_LE (counter.lastArea.getX(), (int)endBefore - 2);
            EXPECT_GE (counter.lastArea.getRight(), (int)barEnd (0.6f) + 2);
            EXPECT_LT (counter.lastArea.getWidth(), 30) << counter.lastArea.toString();
            EXPECT_EQ (counter.lastArea.getHeight(), 14);
        }
    }

    // A paint draws the bar the refresh asked for, even if the level has moved on since: the
    // pixels outside the repainted area show that bar too.
    level = 0.01f;
    const auto mixed = draw (meter);
    level = 2.0f;
    meter.setCachedComponentImage (nullptr);
    const auto whole = draw (meter);
    EXPECT_EQ (channelDistance (mixed.getPixelAt (150, 7), whole.getPixelAt (150, 7)), 0);
    EXPECT_FALSE (meter.refresh());
}

TEST (LevelMeter, ChangedAreaCoversWhatChangedAndNoMore)
{
    const auto bounds = juce::Rectangle<int> (0, 0, 210, 14);
    const auto bar = [] (float level) { return LevelMeterComponent::barFor (level, 210.0f, 14.0f); };
    EXPECT_TRUE (LevelMeterComponent::changedArea (bar (0.5f), bar (0.5f), bounds).isEmpty());
    // Another size: everything.
    EXPECT_EQ (LevelMeterComponent::changedArea (LevelMeterComponent::barFor (0.5f, 200.0f, 14.0f), bar (0.5f), bounds),
               bounds);
    // From empty to a bar and back: the bar's stretch, never the caption.
    for (const auto& [from, to] : { std::pair { 0.0f, 0.5f }, std::pair { 0.5f, 0.0f } })
    {
        const auto area = LevelMeterComponent::changedArea (bar (from), bar (to), bounds);
        const auto fill = bar (juce::jmax (from, to)).cyan;
        EXPECT_LE (area.getX(), (int)fill.getX());
        EXPECT_GE (area.getRight(), (int)fill.getRight());
        EXPECT_GE (area.getX(), 28);
    }
    // Into the red and out of it: both fills' ends.
    const auto area = LevelMeterComponent::changedArea (bar (0.8f), bar (1.6f), bounds);
    EXPECT_LE (area.getX(), (int)bar (0.8f).cyan.getRight());
    EXPECT_GE (area.getRight(), (int)bar (1.6f).red.getRight());
}

// Vertical blanks of displays of many rates, each a little early or late, give 30 ticks a second,
// none closer than one blank to the last, and no burst after a stall.
TEST (FrameClock, TicksThirtyTimesASecondOnVerticalBlanksOfAnyRate)
{
    for (const auto hz : { 30.0, 50.0, 59.94, 60.0, 75.0, 100.0, 120.0, 144.0, 240.0 })
    {
        FrameClock::Schedule schedule;
        juce::Random jitter (1);
        std::vector<double> ticks;
        const auto blank = 1000.0 / hz;
        for (double t = 0.0; t < 10000.0; t += blank)
        {
            const auto now = t + (jitter.nextDouble() - 0.5) * 1.0;
            if (schedule.tickAt (now))
                ticks.push_back (now);
        }
        EXPECT_NEAR ((double)ticks.size(), 300.0, 2.0) << hz;
        for (size_t i = 1; i < ticks.size(); ++i)
            ASSERT_GT (ticks[i] - ticks[i - 1], juce::jmin (blank, 30.0) - 1.5) << hz << " Hz, tick " << i;
    }

    FrameClock::Schedule schedule;
    EXPECT_TRUE (schedule.tickAt (0.0));
    EXPECT_FALSE (schedule.tickAt (16.7));
    EXPECT_TRUE (schedule.tickAt (33.3));
    EXPECT_TRUE (schedule.tickAt (900.0)); // after a stall: one tick, then the period again
    EXPECT_FALSE (schedule.tickAt (916.7));
    EXPECT_TRUE (schedule.tickAt (933.3));
}

// With no window there are no vertical blanks: a timer ticks instead, at the same rate.
TEST (FrameClock, TicksOnATimerWithoutAWindow)
{
    juce::Component owner;
    int ticks = 0;
    FrameClock clock (owner, [&] { ++ticks; });
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (juce::Time::getMillisecondCounterHiRes() - start < 400.0)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_FALSE (clock.ridesVerticalBlank());
    EXPECT_GE (ticks, 3);
    EXPECT_LE (ticks, (int)(elapsed / FrameClock::periodMs) + 1);
    EXPECT_EQ ((juce::uint64)ticks, clock.getTickCount());
}

TEST (ReverbVisualizer, AHiddenVisualiserAdvancesButDrawsNothing)
{
    ProcessorHarness harness;
    ReverbVisualizerComponent visualiser (harness.processor);
    visualiser.setSize (556, 430);
    visualiser.setVisible (true);
    auto& counter = CountingImage::install (visualiser);
    counter.repaints = 0;

    const auto phaseBefore = visualiser.getState().pulsePhase;
    for (int i = 0; i < 10; ++i)
        visualiser.tick(); // not on screen: not showing
    EXPECT_NE (visualiser.getState().pulsePhase, phaseBefore);
    EXPECT_EQ (counter.repaints, 0);
    EXPECT_EQ (counter.paints, 0);
    visualiser.setCachedComponentImage (nullptr);
}

namespace
{
bool isOrContains (juce::Component& c, const std::vector<juce::Component*>& animated)
{
    for (auto* a : animated)
        if (&c == a || c.isParentOf (a) || a->isParentOf (&c))
            return true;
    return false;
}

void collectOthers (juce::Component& parent, const std::vector<juce::Component*>& animated,
                    std::vector<juce::Component*>& others)
{
    for (auto* child : parent.getChildren())
    {
        if (! isOrContains (*child, animated))
            others.push_back (child);
        collectOthers (*child, animated, others);
    }
}
} // namespace

TEST (EditorWindowOnScreen, FramesRepaintOnlyTheVisualiserAndTheMetersAndNothingWhileHidden)
{
    if (! hasDesktop())
        GTEST_SKIP() << "no X display";

    ProcessorHarness harness;
    harness.set ("epicEngine", 100.0f);
    std::unique_ptr<juce::AudioProcessorEditor> editor (harness.processor.createEditorIfNeeded());
    editor->addToDesktop (0);
    editor->setVisible (true);

    // Noise through the processor every 20 ms keeps the meters and the picture moving.
    juce::Random random (7);
    const auto play = [&] (int milliseconds) {
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 20)
        {
            std::vector<float> left (960), right (960);
            for (size_t i = 0; i < left.size(); ++i)
                left[i] = right[i] = (random.nextFloat() - 0.5f) * 0.5f;
            harness.process (left, right);
            const auto until = juce::Time::getMillisecondCounter() + 20;
            while (juce::Time::getMillisecondCounter() < until)
                if (! juce::dispatchNextMessageOnSystemQueue (true))
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    };
    play (500); // mapped, painted whole once

    auto* visualiser = findAll<ReverbVisualizerComponent> (*editor).at (0);
    const auto meters = findAll<LevelMeterComponent> (*editor);
    std::vector<juce::Component*> animated { visualiser };
    animated.insert (animated.end(), meters.begin(), meters.end());

    std::vector<juce::Component*> others;
    collectOthers (*editor, animated, others);
    std::vector<CountingImage*> counters;
    std::vector<juce::Component::SafePointer<juce::Component>> counted;
    juce::StringArray names;
    for (auto* c : others)
    {
        counters.push_back (&CountingImage::install (*c));
        counted.emplace_back (c);
        names.add (juce::String (typeid (*c).name()) + " " + c->getName() + " " + c->getBounds().toString() + " in "
                   + (c->getParentComponent() != nullptr ? typeid (*c->getParentComponent()).name() : ""));
    }
    auto& visualiserCounter = CountingImage::install (*visualiser);

    // Installing a cached image repaints the component once: count from after that.
    play (200);
    for (auto& counter : counters)
        counter->repaints = counter->paints = 0;
    visualiserCounter.repaints = visualiserCounter.paints = 0;

    const auto ticksBefore = visualiser->getClock().getTickCount();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    play (1000);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

    // The picture and the meters tick on the window's vertical blanks, at most thirty times a
    // second whatever the display's rate.
    auto* epicPanel = findAll<EpicPanelComponent> (*editor).at (0);
    EXPECT_TRUE (visualiser->getClock().ridesVerticalBlank());
    EXPECT_TRUE (epicPanel->getClock().ridesVerticalBlank());
    const auto ticks = (double)(visualiser->getClock().getTickCount() - ticksBefore);
    EXPECT_LE (ticks, elapsed / FrameClock::periodMs + 2.0);
    EXPECT_GE (ticks, 10.0);

    const auto animatedArea = [&] {
        juce::RectangleList<int> area;
        for (auto* a : animated)
            area.add (editor->getLocalArea (a, a->getLocalBounds()));
        return area;
    }();
    for (size_t i = 0; i < counters.size(); ++i)
    {
        ASSERT_NE (counted[i].getComponent(), nullptr) << names[(int)i]; // nothing was rebuilt while it ran
        const auto* counter = counters[i];
        auto& c = counter->owner;
        const auto name = juce::String (typeid (c).name()) + " " + c.getName() + " " + c.getBounds().toString();
        EXPECT_EQ (counter->repaints, 0) << name;
        if (! animatedArea.intersects (editor->getLocalArea (&c, c.getLocalBounds())))
        {
            EXPECT_EQ (counter->paints, 0) << name;
        }
    }
    EXPECT_GT (visualiserCounter.repaints, 10);
    EXPECT_GT (visualiserCounter.paints, 10);

    // Hidden by the host: the animation goes on, the drawing stops.
    editor->setVisible (false);
    play (100);
    visualiserCounter.repaints = visualiserCounter.paints = 0;
    const auto phase = visualiser->getState().pulsePhase;
    play (500);
    EXPECT_NE (visualiser->getState().pulsePhase, phase);
    EXPECT_EQ (visualiserCounter.repaints, 0);
    EXPECT_EQ (visualiserCounter.paints, 0);

    for (auto& c : counted)
    {
        // Hiding the window rebuilds the lists' text labels (the framework does that when a
        // component's parents change), which takes their counters with them.
        if (c != nullptr)
            c->setCachedComponentImage (nullptr);
    }
    visualiser->setCachedComponentImage (nullptr);
}

// A card cached on the device's pixel grid looks the same as the card drawn directly, wherever a
// scale puts its origin between pixels (a copy that resampled would blur its outline).
TEST (LayerCache, ACachedCardMatchesTheCardDrawnDirectlyAtAnyScale)
{
    SectionPanelComponent card ({}); // no title: the card is its background alone
    juce::Component window;
    window.setSize (400, 300);
    window.addAndMakeVisible (card);
    card.setBounds (23, 17, 250, 120);

    for (const auto scale : { 1.0f, 0.6f, 0.75f, 1.37f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto w = juce::roundToInt (400.0f * scale), h = juce::roundToInt (300.0f * scale);
        const auto picture = [&] (auto&& paint) {
            juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.fillAll (CustomLookAndFeel::backgroundColour);
            g.addTransform (juce::AffineTransform::scale (scale));
            paint (g);
            return image;
        };
        const auto cached = picture ([&] (juce::Graphics& g) { window.paintEntireComponent (g, false); });
        const auto direct =
            picture ([&] (juce::Graphics& g) { drawPanelBackground (g, card.getBounds().toFloat(), false); });

        auto largest = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                largest = std::max (largest, channelDistance (cached.getPixelAt (x, y), direct.getPixelAt (x, y)));
        EXPECT_LE (largest, 8); // a resampled copy was off by over 100 along the outline

        // A repaint of a small part, as a meter's or the visualiser's, copies only the part of
        // the layer under the clip: the same pixels there as the whole picture, none outside.
        for (const auto clip : { juce::Rectangle<int> (40, 30, 9, 7), juce::Rectangle<int> (180, 100, 120, 60) })
        {
            const auto part = picture ([&] (juce::Graphics& g) {
                g.reduceClipRegion (clip);
                window.paintEntireComponent (g, false);
            });
            const auto inside =
                clip.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();
            const auto within = inside.reduced (1); // the clip's edge pixels blend when it lies between pixels
            auto differing = 0, touchedOutside = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    if (within.contains (x, y))
                        differing += part.getPixelAt (x, y) != cached.getPixelAt (x, y) ? 1 : 0;
                    else if (! inside.contains (x, y))
                        touchedOutside +=
                            part.getPixelAt (x, y) != juce::Colour (CustomLookAndFeel::backgroundColour) ? 1 : 0;
                }
            EXPECT_EQ (differing, 0) << clip.toString();
            EXPECT_EQ (touchedOutside, 0) << clip.toString();
        }
    }
}

// The canvas's lines against the framework's: thin and thick, steep and flat, opaque and faint,
// with ends between pixels, at several scales. Every channel within 2 of 255 but on a few pixels
// at the ends' corners, where the canvas takes an end's coverage at the long edges' sample heights
// rather than its own.
TEST (VisualizerCanvas, LinesMatchTheFrameworksLines)
{
    struct Case
    {
        float degrees, thickness, alpha, scale;
    };
    const Case cases[] = {
        { 0.0f, 1.2f, 0.7f, 1.0f },   { 90.0f, 1.2f, 0.7f, 1.0f },  { 7.0f, 0.8f, 0.25f, 1.0f },
        { 30.0f, 2.2f, 0.9f, 1.0f },  { 45.0f, 1.0f, 0.5f, 2.0f },  { 63.0f, 3.8f, 1.0f, 1.0f },
        { 89.5f, 1.5f, 0.6f, 1.25f }, { 121.0f, 2.8f, 0.4f, 2.0f }, { 200.0f, 1.2f, 0.7f, 1.5f },
        { 333.0f, 0.5f, 1.0f, 1.0f }, { 153.4f, 1.7f, 0.8f, 1.0f }, { 296.6f, 2.0f, 1.0f, 1.0f },
    };
    const auto background = juce::Colour (0xff161a22);
    for (const auto& c : cases)
    {
        const auto angle = juce::degreesToRadians (c.degrees);
        const juce::Point<float> centre (40.3f, 38.7f);
        const juce::Point<float> reach (std::cos (angle) * 27.35f, std::sin (angle) * 27.35f);
        const juce::Line<float> line (centre - reach, centre + reach);
        const auto colour = juce::Colour (0xff38d8ff).withAlpha (c.alpha);
        const auto side = (int)std::ceil (80.0f * c.scale);
        const auto transform = juce::AffineTransform::scale (c.scale);
        const auto draw = [&] (auto&& paint) {
            juce::Image image (juce::Image::ARGB, side, side, false, juce::SoftwareImageType());
            image.clear (image.getBounds(), background);
            paint (image);
            return image;
        };
        const auto expected = draw ([&] (juce::Image& image) {
            juce::Graphics g (image);
            g.addTransform (transform);
            g.setColour (colour);
            g.drawLine (line, c.thickness);
        });
        const auto drawn = draw ([&] (juce::Image& image) {
            VisualizerCanvas canvas (image, transform);
            canvas.setColour (colour);
            canvas.drawLine (line, c.thickness);
        });

        int off = 0, worst = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const auto d = channelDistance (drawn.getPixelAt (x, y), expected.getPixelAt (x, y));
                worst = juce::jmax (worst, d);
                off += d > 2 ? 1 : 0;
            }
        const auto what =
            juce::String (c.degrees) + " degrees, " + juce::String (c.thickness) + " thick, scale " + juce::String (c.scale);
        EXPECT_LE (off, 12) << what;
        EXPECT_LE (worst, 64) << what;
    }
}

namespace
{
// A star of lines through one point and a ring of chords: every line crosses several others.
std::vector<juce::Line<float>> crossingLines (juce::Point<float> centre, float radius, int spokes)
{
    std::vector<juce::Line<float>> lines;
    for (int i = 0; i < spokes; ++i)
    {
        const auto a = juce::MathConstants<float>::twoPi * ((float)i + 0.37f) / (float)spokes;
        const auto b = a + 2.4f;
        const juce::Point<float> p (std::cos (a), std::sin (a)), q (std::cos (b), std::sin (b));
        lines.emplace_back (centre - p * radius, centre + p * radius);
        lines.emplace_back (centre + p * (0.8f * radius), centre + q * (0.8f * radius));
    }
    return lines;
}

juce::Image filled (int side, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, side, side, false, juce::SoftwareImageType());
    image.clear (image.getBounds(), background);
    return image;
}

// The largest channel difference, and how many pixels differ by more than `allowed`.
std::pair<int, int> compare (const juce::Image& a, const juce::Image& b, int allowed = 0)
{
    int worst = 0, differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto d = channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y));
            worst = juce::jmax (worst, d);
            differing += d > allowed ? 1 : 0;
        }
    return { worst, differing };
}
} // namespace

// A batch of lines blends as the same lines drawn one by one: within two levels where a line
// crosses no other (the colour's alpha is rounded with the coverage, not before it), within a few
// where many cross (one rounding there instead of one per line). Faint and opaque colours, thin
// and thick lines, lines reaching past the picture's edges, several scales.
TEST (VisualizerCanvas, ABatchOfLinesLooksLikeTheLinesDrawnOneByOne)
{
    struct Case
    {
        float thickness, alpha, scale;
        juce::Point<float> centre;
    };
    const Case cases[] = {
        { 1.2f, 0.7f, 1.0f, { 40.0f, 40.0f } },  { 3.0f, 1.0f, 1.0f, { 37.3f, 41.6f } },
        { 0.8f, 0.12f, 1.5f, { 40.0f, 40.0f } }, { 2.2f, 0.45f, 2.0f, { 40.2f, 39.5f } },
        { 1.8f, 0.9f, 1.0f, { 8.0f, 70.0f } }, // past the left and bottom edges
    };
    const auto background = juce::Colour (0xff161a22);
    for (const auto& c : cases)
    {
        const auto lines = crossingLines (c.centre, 34.0f, 7);
        const auto side = (int)std::ceil (80.0f * c.scale);
        const auto transform = juce::AffineTransform::scale (c.scale);
        const auto colour = juce::Colour (0xffff5c7a).withAlpha (c.alpha);

        auto oneByOne = filled (side, background), batched = filled (side, background);
        {
            VisualizerCanvas canvas (oneByOne, transform);
            canvas.setColour (colour);
            for (const auto& line : lines)
                canvas.drawLine (line, c.thickness);
        }
        VisualizerCanvas::LineMasks masks;
        {
            VisualizerCanvas canvas (batched, transform, &masks);
            canvas.setColour (colour);
            canvas.drawLines (lines.data(), lines.size(), c.thickness);
        }
        const auto [worst, differing] = compare (batched, oneByOne, 2);
        const auto what =
            juce::String (c.thickness) + " thick, alpha " + juce::String (c.alpha) + ", scale " + juce::String (c.scale);
        EXPECT_LE (worst, 6) << what;
        EXPECT_LT (differing, side * side / 100) << what;
    }
}

// Dots against the framework's filled ellipses of one path: small and large, overlapping and
// apart, between pixels, at several scales. The framework flattens each ellipse into a polygon and
// takes one sample a row of its steep edges, so its dots are a little out of round: up to about
// half of a dot's edge pixels differ by more than 8, by 40 at most. A dot a pixel off, a size
// wrong or an overlap covered twice differs far more.
TEST (VisualizerCanvas, DotsMatchTheFrameworksEllipses)
{
    struct Case
    {
        float diameter, scale;
    };
    const Case cases[] = { { 2.0f, 1.0f },  { 3.0f, 1.0f }, { 5.5f, 1.0f }, { 7.0f, 1.0f },
                           { 10.0f, 1.0f }, { 2.0f, 2.0f }, { 7.0f, 2.0f }, { 4.3f, 1.5f } };
    const auto background = juce::Colour (0xff161a22);
    const auto colour = juce::Colour (0xffe8f6ff).withAlpha (0.9f);
    for (const auto& c : cases)
    {
        std::vector<juce::Point<float>> centres;
        for (int i = 0; i < 9; ++i)
            centres.emplace_back (9.0f + 7.3f * (float)i + 0.29f * (float)i, 10.0f + 0.5f * (float)i);
        centres.emplace_back (20.0f, 30.0f);
        centres.emplace_back (20.0f + 0.4f * c.diameter, 30.7f); // overlapping the one before
        const auto side = (int)std::ceil (80.0f * c.scale);
        const auto transform = juce::AffineTransform::scale (c.scale);

        auto expected = filled (side, background), drawn = filled (side, background);
        {
            juce::Graphics g (expected);
            g.addTransform (transform);
            g.setColour (colour);
            juce::Path dots;
            for (const auto& centre : centres)
                dots.addEllipse (centre.x - 0.5f * c.diameter, centre.y - 0.5f * c.diameter, c.diameter, c.diameter);
            g.fillPath (dots);
        }
        VisualizerCanvas::LineMasks masks;
        {
            VisualizerCanvas canvas (drawn, transform, &masks);
            canvas.setColour (colour);
            canvas.fillDots (centres.data(), centres.size(), c.diameter);
        }
        const auto [worst, differing] = compare (drawn, expected, 8);
        const auto what = juce::String (c.diameter) + " wide, scale " + juce::String (c.scale);
        EXPECT_LE (worst, 40) << what;
        EXPECT_LE (differing, 14 * (int)centres.size()) << what;
    }
}

// A ring around the whole picture draws nothing, whatever the scale; one whose inner edge only
// just reaches a corner of the picture draws there, as the framework does.
TEST (VisualizerCanvas, ARingAroundThePictureLeavesItAsItIs)
{
    const auto background = juce::Colour (0xff161a22);
    const auto colour = juce::Colour (0xff38d8ff).withAlpha (0.5f);
    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto side = (int)(60.0f * scale);
        const auto transform = juce::AffineTransform::scale (scale);
        // The picture's corners lie 42.4 units from its centre.
        for (const auto radius : { 44.5f, 42.9f, 42.0f })
        {
            auto expected = filled (side, background), drawn = filled (side, background);
            {
                juce::Graphics g (expected);
                g.addTransform (transform);
                g.setColour (colour);
                g.drawEllipse (30.0f - radius, 30.0f - radius, 2.0f * radius, 2.0f * radius, 1.2f);
            }
            {
                VisualizerCanvas canvas (drawn, transform);
                canvas.setColour (colour);
                canvas.drawEllipse ({ 30.0f - radius, 30.0f - radius, 2.0f * radius, 2.0f * radius }, 1.2f);
            }
            const auto what = "radius " + juce::String (radius) + ", scale " + juce::String (scale);
            EXPECT_EQ (compare (drawn, expected, 2).second, 0) << what;
            if (radius > 43.0f)
                EXPECT_EQ (compare (drawn, filled (side, background)).second, 0) << what;
            else
                EXPECT_GT (compare (drawn, filled (side, background)).second, 0) << what;
        }
    }
}

// Shapes drawn in two colours at once (two coinciding copies of a figure) come out exactly as the
// same shapes drawn in the first colour and then in the second: batches of lines and dots (with
// and without AVX2), a line, a stroked path. (Without masks a batch of lines is many shapes.)
TEST (VisualizerCanvas, TwoColoursAtOnceEqualOneColourAfterTheOther)
{
    const auto background = juce::Colour (0xff10141c);
    const auto lines = crossingLines ({ 40.0f, 40.0f }, 36.0f, 9);
    std::vector<juce::Point<float>> dots;
    for (int i = 0; i < 12; ++i)
        dots.emplace_back (10.0f + 5.1f * (float)i, 20.0f + 3.3f * (float)(i % 4));
    juce::Path ring;
    ring.addEllipse (12.0f, 14.0f, 50.0f, 44.0f);
    const auto first = juce::Colour (0xff4fb0ff).withAlpha (0.45f), second = juce::Colour (0xffff5c7a).withAlpha (0.45f);

    const auto draw = [&] (VisualizerCanvas& canvas, bool batches) {
        if (batches)
            canvas.drawLines (lines.data(), lines.size(), 2.3f);
        canvas.fillDots (dots.data(), dots.size(), 4.5f);
        canvas.drawLine (lines.front(), 1.4f);
        canvas.strokePath (ring, juce::PathStrokeType (1.5f));
    };
    for (const auto wide : { true, false })
        for (const auto withMasks : { true, false })
        {
            WidePixels::allow (wide);
            auto together = filled (90, background), apart = filled (90, background);
            VisualizerCanvas::LineMasks masks;
            {
                VisualizerCanvas canvas (together, {}, withMasks ? &masks : nullptr);
                canvas.setColours (first, second);
                draw (canvas, withMasks);
            }
            {
                VisualizerCanvas::LineMasks fresh;
                VisualizerCanvas canvas (apart, {}, withMasks ? &fresh : nullptr);
                const auto each = [&] (auto&& step) {
                    canvas.setColour (first);
                    step();
                    canvas.setColour (second);
                    step();
                };
                if (withMasks)
                    each ([&] { canvas.drawLines (lines.data(), lines.size(), 2.3f); });
                each ([&] { canvas.fillDots (dots.data(), dots.size(), 4.5f); });
                each ([&] { canvas.drawLine (lines.front(), 1.4f); });
                each ([&] { canvas.strokePath (ring, juce::PathStrokeType (1.5f)); });
            }
            EXPECT_EQ (compare (together, apart).second, 0)
                << (wide ? "wide" : "four pixels") << ", " << (withMasks ? "masks" : "no masks");
        }
    WidePixels::allow (true);
}

// A mask is reused only for the same shapes, size, alpha and mapping, and a new batch in a used
// mask starts from nothing: each picture equals the one drawn with fresh masks.
TEST (VisualizerCanvas, ABatchReusesOnlyAMaskOfTheSameShapes)
{
    const auto background = juce::Colour (0xff10141c);
    const auto big = crossingLines ({ 40.0f, 40.0f }, 36.0f, 9), small = crossingLines ({ 30.0f, 50.0f }, 12.0f, 4);
    const auto pink = juce::Colour (0xffff5c7a).withAlpha (0.6f), cyan = juce::Colour (0xff38d8ff).withAlpha (0.6f);
    std::vector<juce::Point<float>> dots;
    for (int i = 0; i < 12; ++i)
        dots.emplace_back (10.0f + 5.1f * (float)i, 20.0f + 3.3f * (float)(i % 4));
    struct Batch
    {
        const std::vector<juce::Line<float>>* lines;
        const std::vector<juce::Point<float>>* dots;
        float size;
        juce::Colour colour;
        float scale;
    };
    // Same shapes in another colour of the same alpha (reused); another alpha, size or scale, and
    // other shapes in a mask that held a larger batch (all made anew).
    const Batch sequence[] = {
        { &big, nullptr, 2.0f, pink, 1.0f },
        { &big, nullptr, 2.0f, cyan, 1.0f },
        { &big, nullptr, 2.0f, cyan.withAlpha (0.3f), 1.0f },
        { &big, nullptr, 1.2f, pink, 1.0f },
        { &big, nullptr, 2.0f, pink, 1.5f },
        { &small, nullptr, 2.0f, pink, 1.0f },
        { &small, nullptr, 2.0f, cyan, 1.0f },
        { nullptr, &dots, 5.0f, pink, 1.0f },
        { nullptr, &dots, 5.0f, cyan, 1.0f },
        { nullptr, &dots, 3.0f, cyan, 1.0f },
        { &big, nullptr, 2.0f, pink, 1.0f },
        { &big, nullptr, 2.0f, pink, 1.0f },
        { nullptr, &dots, 3.0f, pink, 1.0f },
    };
    VisualizerCanvas::LineMasks kept;
    for (const auto& b : sequence)
    {
        const auto side = (int)std::ceil (80.0f * b.scale);
        const auto transform = juce::AffineTransform::scale (b.scale);
        auto withKept = filled (side, background), withFresh = filled (side, background);
        VisualizerCanvas::LineMasks fresh;
        for (const auto& [image, masks] : { std::pair { &withKept, &kept }, std::pair { &withFresh, &fresh } })
        {
            VisualizerCanvas canvas (*image, transform, masks);
            canvas.setColour (b.colour);
            if (b.lines != nullptr)
                canvas.drawLines (b.lines->data(), b.lines->size(), b.size);
            else
                canvas.fillDots (b.dots->data(), b.dots->size(), b.size);
        }
        EXPECT_EQ (compare (withKept, withFresh).second, 0) << (int)(&b - sequence);
    }
}

// Where the processor runs AVX2 masks and fills blend eight pixels at a time, and lines gather
// their coverage in code compiled for it: the pixels equal the four-pixel code's, at the
// picture's edges too (a width of neither a multiple of four nor of eight): lines and dots, faint
// and opaque; solid, linear and radial fills, fully and partly covered; over a background that
// differs from pixel to pixel.
TEST (VisualizerCanvas, WidePixelsEqualFourPixelCode)
{
    if (! WidePixels::available())
        GTEST_SKIP() << "this processor has no AVX2";
    struct Restore
    {
        ~Restore() { WidePixels::allow (true); }
    } restore;

    auto lines = crossingLines ({ 60.0f, 30.0f }, 40.0f, 7); // past the right and left edges
    // Each kind of row: upright and level (square ends), one to four samples a row (|dx / dy|
    // below 1, 2, 3 and 4), flat, and steep ones running out at the right edge.
    for (const auto& line : { juce::Line<float> (20.3f, 5.1f, 20.3f, 50.7f), juce::Line<float> (4.2f, 12.6f, 70.9f, 12.6f),
                              juce::Line<float> (9.7f, 3.3f, 14.1f, 57.9f), juce::Line<float> (30.2f, 8.4f, 51.8f, 22.9f),
                              juce::Line<float> (12.5f, 40.2f, 47.9f, 54.6f), juce::Line<float> (70.1f, 2.6f, 25.4f, 16.3f),
                              juce::Line<float> (3.8f, 33.3f, 79.5f, 45.1f), juce::Line<float> (78.6f, 4.4f, 86.2f, 58.8f) })
        lines.push_back (line);
    std::vector<juce::Point<float>> dots;
    for (int i = 0; i < 14; ++i)
        dots.emplace_back (3.0f + 6.1f * (float)i, 8.0f + 3.7f * (float)(i % 5));
    // At 4 the masks are more than 256 pixels wide: runs of touched groups meet the ends of the
    // words that mark them.
    for (const auto scale : { 1.0f, 1.5f, 4.0f })
    {
        const auto width = (int)(83.0f * scale), height = (int)(61.0f * scale);
        std::array<juce::Image, 2> pictures;
        for (const auto wide : { false, true })
        {
            WidePixels::allow (wide);
            auto& image = pictures[wide ? 1 : 0];
            image = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    image.setPixelAt (x, y,
                                      juce::Colour ((juce::uint8) (x * 3), (juce::uint8) (y * 4), (juce::uint8) (x ^ y)));
            VisualizerCanvas::LineMasks masks;
            VisualizerCanvas canvas (image, juce::AffineTransform::scale (scale), &masks);
            for (const auto alpha : { 0.08f, 0.6f, 1.0f })
            {
                canvas.setColour (juce::Colour (0xffff5c7a).withAlpha (alpha));
                canvas.drawLines (lines.data(), lines.size(), 2.4f);
                canvas.setColour (juce::Colour (0xff38d8ff).withAlpha (alpha));
                canvas.fillDots (dots.data(), dots.size(), 4.5f);
            }
            canvas.setColour (juce::Colour (0x5ae8f6ff));
            canvas.fillRect ({ 2.3f, 40.6f, 79.0f, 9.2f });
            for (const auto radial : { false, true })
            {
                juce::ColourGradient gradient (juce::Colour (0x9038d8ff), 11.0f, 3.0f, juce::Colours::transparentBlack,
                                               radial ? 11.0f : 77.0f, 58.0f, radial);
                gradient.addColour (0.4, juce::Colour (0x50ff5c7a));
                canvas.setGradientFill (gradient);
                canvas.fillRect ({ radial ? 30.5f : 0.0f, 0.0f, radial ? 40.0f : 83.0f, 61.0f });
                // Edges within one pixel, rows within one row, a rectangle of one pixel.
                for (const auto& r :
                     { juce::Rectangle<float> (10.2f, 20.7f, 3.1f, 12.4f), juce::Rectangle<float> (40.3f, 5.2f, 20.0f, 0.5f),
                       juce::Rectangle<float> (5.3f, 7.6f, 0.5f, 0.3f) })
                    canvas.fillRect (r);
            }
        }
        EXPECT_EQ (compare (pictures[0], pictures[1]).second, 0) << "scale " << scale;
    }
}

// The frame's copy to three bytes a pixel drops each pixel's fourth byte, whatever the count (the
// wide copy writes past what it means and overwrites it in the next step), and nothing beyond.
TEST (VisualizerCanvas, FourByteToThreeBytePixelsKeepTheFirstThreeBytes)
{
    std::vector<std::uint8_t> source (4 * 40);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = (std::uint8_t) (i * 7 + 3);
    struct Restore
    {
        ~Restore() { WidePixels::allow (true); }
    } restore;
    for (const auto wide : { false, true })
    {
        WidePixels::allow (wide);
        for (int count = 0; count <= 40; ++count)
        {
            std::vector<std::uint8_t> target (3 * 40 + 8, 0xee);
            WidePixels::copyToThreeBytes (source.data(), target.data(), count);
            for (int i = 0; i < (int)target.size(); ++i)
            {
                const auto expected = i < 3 * count ? source[(size_t)(4 * (i / 3) + i % 3)] : 0xee;
                ASSERT_EQ (target[(size_t)i], expected) << "count " << count << ", byte " << i;
            }
        }
    }
}

namespace
{
// A picture that differs from pixel to pixel (alpha too), so a copy from the wrong place shows.
juce::Image patterned (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y,
                              juce::Colour ((juce::uint8) (x * 3), (juce::uint8) (y * 5), (juce::uint8) (x ^ y),
                                            (juce::uint8) (96 + (x + y) % 160)));
    return image;
}

// A wave's fill as the visualiser's: `points` steps from left to right about `middle`, down to
// `bottom`.
juce::Path waveFill (float left, float right, float middle, float bottom, int points, float swing, float frequency)
{
    juce::Path wave;
    wave.startNewSubPath (left, middle);
    for (int n = 1; n <= points; ++n)
        wave.lineTo (left + (right - left) * (float)n / (float)points, middle + swing * std::sin (frequency * (float)n));
    wave.lineTo (right, bottom);
    wave.lineTo (left, bottom);
    wave.closeSubPath();
    return wave;
}
} // namespace

TEST (VisualizerCanvas, AFillFromAComposedGradientEqualsTheBlendedFill)
{
    const auto background = [] (int side) { return patterned (side, side); };
    const auto wave = waveFill (2.0f, 78.0f, 30.0f, 78.0f, 40, 12.0f, 0.4f);

    for (const auto radial : { false, true })
        for (const auto scale : { 1.0f, 1.5f })
        {
            juce::ColourGradient gradient (juce::Colour (0x6638d8ff), 5.0f, 30.0f, juce::Colours::transparentBlack, 75.0f,
                                           78.0f, radial);
            gradient.addColour (0.45, juce::Colour (0x0838d8ff));
            const auto transform = juce::AffineTransform::scale (scale);
            const auto side = (int)std::ceil (80.0f * scale);

            auto expected = background (side);
            {
                VisualizerCanvas canvas (expected, transform);
                canvas.setGradientFill (gradient);
                canvas.fillPath (wave);
            }
            auto composed = background (side);
            {
                VisualizerCanvas canvas (composed, transform);
                canvas.setGradientFill (gradient);
                canvas.fillRect ({ -1.0f, -1.0f, 82.0f, 82.0f });
            }
            // Composed over the whole frame, and over too small an area (which must not be used).
            for (const auto area : { juce::Rectangle<int> (side, side), juce::Rectangle<int> (side, side / 2) })
            {
                auto partial = composed.createCopy();
                partial.clear (juce::Rectangle<int> (side, side).withTrimmedTop (area.getHeight()), juce::Colours::red);
                auto drawn = background (side);
                {
                    VisualizerCanvas canvas (drawn, transform);
                    canvas.setGradientFill (gradient, partial, area);
                    canvas.fillPath (wave);
                }

                int differing = 0;
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x)
                        differing += drawn.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
                EXPECT_EQ (differing, 0) << (radial ? "radial" : "linear") << ", scale " << scale << ", composed within "
                                         << area.toString();
            }

            // Columns that hold something other than the composed layer's base (as the shafts do)
            // take the blend: given them (out of order, two overlapping), the fill equals the blend
            // over that picture.
            auto beneath = background (side);
            const juce::Range<int> stripes[] = { { side / 2, side / 2 + 7 },
                                                 { side / 5, side / 3 },
                                                 { side / 3 - 2, side / 3 + 3 } };
            for (const auto& stripe : stripes)
                beneath.clear ({ stripe.getStart(), 0, stripe.getLength(), side }, juce::Colour (0xff204060));
            auto blendedOver = beneath.createCopy(), drawnOver = beneath.createCopy();
            {
                VisualizerCanvas canvas (blendedOver, transform);
                canvas.setGradientFill (gradient);
                canvas.fillPath (wave);
            }
            {
                VisualizerCanvas canvas (drawnOver, transform);
                canvas.setGradientFill (gradient, composed, { side, side }, {}, { stripes[0], stripes[1], stripes[2] });
                canvas.fillPath (wave);
            }
            int differing = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    differing += drawnOver.getPixelAt (x, y) != blendedOver.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0) << (radial ? "radial" : "linear") << ", scale " << scale << ", over stripes";
        }
}

// A frame is restored and compared only in the tiles its picture was drawn into: every pixel a
// canvas changes must lie in a tile it marks, and it marks nothing far from what it draws. A fill
// given a kept area (already holding the composed pixels) leaves that area alone.
TEST (VisualizerCanvas, MarksEveryTileItDrawsInto)
{
    const auto background = patterned;
    const auto lines = crossingLines ({ 50.0f, 30.0f }, 22.0f, 3);
    const std::vector<juce::Point<float>> dots { { 8.0f, 9.0f }, { 71.5f, 52.2f }, { 40.0f, 44.0f } };
    const auto wave = waveFill (4.0f, 76.0f, 20.0f, 58.0f, 30, 6.0f, 0.5f);
    juce::ColourGradient gradient (juce::Colour (0x9038d8ff), 4.0f, 20.0f, juce::Colours::transparentBlack, 76.0f, 58.0f,
                                   false);
    gradient.addColour (0.45, juce::Colour (0x2038d8ff));

    const struct
    {
        const char* what;
        juce::Rectangle<float> bounds; // of what is drawn, in the component's coordinates
        std::function<void (VisualizerCanvas&)> draw;
    } cases[] = {
        { "a batch of lines",
          { 26.0f, 6.0f, 48.0f, 48.0f },
          [&] (VisualizerCanvas& c) { c.drawLines (lines.data(), lines.size(), 2.5f); } },
        { "a line on its own",
          { 9.0f, 39.0f, 63.0f, 13.0f },
          [] (VisualizerCanvas& c) {
              c.drawLine ({ { 10.0f, 40.0f }, { 70.0f, 51.0f } }, 1.6f);
          } },
        { "dots", { 4.0f, 5.0f, 72.0f, 52.0f }, [&] (VisualizerCanvas& c) { c.fillDots (dots.data(), dots.size(), 7.0f); } },
        { "a rounded outline",
          { 1.0f, 1.0f, 78.0f, 58.0f },
          [] (VisualizerCanvas& c) {
              c.fillShape (c.roundedRectangleOutline ({ 2.0f, 2.0f, 76.0f, 56.0f }, 8.0f, 1.5f));
          } },
        { "a stroked path",
          { 2.0f, 12.0f, 76.0f, 48.0f },
          [&] (VisualizerCanvas& c) { c.strokePath (wave, juce::PathStrokeType (1.8f)); } },
        { "a gradient fill",
          { 4.0f, 14.0f, 72.0f, 44.0f },
          [&] (VisualizerCanvas& c) {
              c.setGradientFill (gradient);
              c.fillPath (wave);
          } },
    };

    for (const auto scale : { 1.0f, 1.5f })
    {
        const auto width = (int)(81.0f * scale), height = (int)(61.0f * scale);
        const auto transform = juce::AffineTransform::scale (scale);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + ", scale " + juce::String (scale));
            const auto before = background (width, height);
            auto after = before.createCopy();
            TileMap tiles;
            tiles.reset (width, height);
            VisualizerCanvas::LineMasks masks;
            {
                VisualizerCanvas canvas (after, transform, &masks, &tiles);
                canvas.setColour (juce::Colour (0xc0ff5c7a));
                c.draw (canvas);
            }
            const auto near = c.bounds.transformedBy (transform).getSmallestIntegerContainer().expanded (2);
            int changed = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const auto column = x / TileMap::tileSize, row = y / TileMap::tileSize;
                    if (after.getPixelAt (x, y) != before.getPixelAt (x, y))
                    {
                        ++changed;
                        ASSERT_TRUE (tiles.contains (column, row)) << "pixel " << x << ", " << y;
                    }
                    const juce::Rectangle<int> tile (column * TileMap::tileSize, row * TileMap::tileSize, TileMap::tileSize,
                                                     TileMap::tileSize);
                    ASSERT_TRUE (! tiles.contains (column, row) || near.intersects (tile))
                        << "tile " << column << ", " << row;
                }
            EXPECT_GT (changed, 0);
        }

        // The same fill from a composed copy, with its lower part already in the frame.
        SCOPED_TRACE ("a kept area, scale " + juce::String (scale));
        auto expected = background (width, height), composed = background (width, height);
        {
            VisualizerCanvas canvas (expected, transform);
            canvas.setGradientFill (gradient);
            canvas.fillPath (wave);
            VisualizerCanvas composing (composed, transform);
            composing.setGradientFill (gradient);
            composing.fillDeviceArea ({ width, height });
        }
        const auto kept = juce::Rectangle<int>::leftTopRightBottom ((int)(6.0f * scale), (int)(32.0f * scale),
                                                                    (int)(74.0f * scale), (int)(56.0f * scale));
        const auto before = background (width, height);
        auto drawn = before.createCopy();
        drawn.clear (kept, juce::Colours::red); // left alone: shows if the fill writes there
        TileMap tiles;
        tiles.reset (width, height);
        {
            VisualizerCanvas canvas (drawn, transform, nullptr, &tiles);
            canvas.setGradientFill (gradient, composed, { width, height }, kept);
            canvas.fillPath (wave);
        }
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto inKept = kept.contains (x, y);
                ASSERT_EQ (drawn.getPixelAt (x, y), inKept ? juce::Colours::red : expected.getPixelAt (x, y))
                    << "pixel " << x << ", " << y;
                const auto tile =
                    juce::Rectangle<int> (x / TileMap::tileSize * TileMap::tileSize,
                                          y / TileMap::tileSize * TileMap::tileSize, TileMap::tileSize, TileMap::tileSize);
                const auto marked = tiles.contains (x / TileMap::tileSize, y / TileMap::tileSize);
                ASSERT_TRUE (inKept || marked || drawn.getPixelAt (x, y) == before.getPixelAt (x, y))
                    << "pixel " << x << ", " << y;
                ASSERT_FALSE (marked && kept.contains (tile.getIntersection ({ width, height })))
                    << "pixel " << x << ", " << y;
            }
    }
}

// The meters draw what lies behind them (the window's background and their card) from a layer of
// their own: the editor looks as it does when the components behind them paint there, at any
// scale, and after the card has changed.
TEST (LevelMeter, ItsBackdropIsWhatLiesBehindIt)
{
    ProcessorHarness harness;
    std::unique_ptr<juce::AudioProcessorEditor> editor (harness.processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    const auto meters = findAll<LevelMeterComponent> (*editor);
    ASSERT_EQ (meters.size(), 2u);
    SectionPanelComponent* card = nullptr;
    for (auto* section : findAll<SectionPanelComponent> (*editor))
        if (section->getParentComponent() == meters.front()->getParentComponent()
            && section->getBounds().contains (meters.front()->getBounds()))
            card = section;
    ASSERT_NE (card, nullptr);

    const auto picture = [&] (float scale) {
        const auto w = juce::roundToInt ((float)editor->getWidth() * scale),
                   h = juce::roundToInt ((float)editor->getHeight() * scale);
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor->paintEntireComponent (g, false);
        return image;
    };
    const auto largestDifference = [&] (const juce::Image& a, const juce::Image& b, float scale) {
        auto largest = 0;
        for (auto* meter : meters)
        {
            const auto area = editor->getLocalArea (meter, meter->getLocalBounds())
                                  .toFloat()
                                  .transformedBy (juce::AffineTransform::scale (scale))
                                  .getSmallestIntegerContainer();
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    largest = std::max (largest, channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)));
        }
        return largest;
    };
    const juce::MouseEvent onCard (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                   card, card, juce::Time(), {}, juce::Time(), 1, false);

    for (const auto scale : { 1.0f, 1.37f, 2.0f })
        for (const auto hovered : { false, true, false }) // the lit card, and back
        {
            SCOPED_TRACE (juce::String (scale) + (hovered ? " hovered" : ""));
            hovered ? card->mouseEnter (onCard) : card->mouseExit (onCard);
            const auto withBackdrop = picture (scale);
            std::vector<LevelMeterComponent::Backdrop> kept;
            for (auto* meter : meters)
            {
                kept.push_back (meter->getBackdrop());
                meter->setBackdrop ({}); // transparent: the components behind paint there again
            }
            const auto behind = picture (scale);
            for (size_t i = 0; i < meters.size(); ++i)
                meters[i]->setBackdrop (kept[i]);
            EXPECT_LE (largestDifference (withBackdrop, behind, scale), 8);
        }
}

// A showing visualiser draws each tick's frame itself, keeps masks, a composed fill and the border
// from frame to frame, and updates only the tiles that changed in what its window shows. Through
// changes of the level, the Epic Engine, the mode, the stereo width and the size, what its window
// shows equals the picture a new visualiser draws from nothing at the same state.
TEST (ReverbVisualizer, FramesDrawnOverEarlierFramesEqualFramesDrawnAfresh)
{
    struct Settings
    {
        float mode, epic, width;
        bool operator!= (const Settings& o) const { return mode != o.mode || epic != o.epic || width != o.width; }
    };
    struct Tick
    {
        Settings settings;
        float level;
        int width, height;
    };
    std::vector<Tick> ticks;
    juce::Random random (11);
    for (int i = 0; i < 36; ++i)
    {
        const Settings settings { i < 24 ? 0.0f : 2.0f, i < 8 ? 0.0f : 100.0f, i < 30 ? 100.0f : 140.0f };
        const auto level = i % 12 < 6 ? 0.3f + 0.02f * random.nextFloat() : 0.9f * random.nextFloat();
        ticks.push_back ({ settings, level, i < 16 ? 300 : 340, i < 16 ? 220 : 240 });
    }

    ProcessorHarness harness;
    std::optional<Settings> applied;
    const auto apply = [&] (const Tick& t) {
        if (! applied.has_value() || *applied != t.settings)
        {
            harness.set ("mode", t.settings.mode);
            harness.set ("epicEngine", t.settings.epic);
            harness.set ("stereoWidth", t.settings.width);
            harness.settle();
            applied = t.settings;
        }
        harness.processor.wetLevel.store (t.level);
    };

    ReverbVisualizerComponent shown (harness.processor);
    HeadlessWindow window;
    window.setSize (ticks.front().width, ticks.front().height);
    shown.setBounds (window.getLocalBounds());
    window.addAndMakeVisible (shown);
    window.addToDesktop (0);
    window.setVisible (true);
    juce::Image screen (juce::Image::ARGB, 340, 240, true, juce::SoftwareImageType());
    const auto repaintWindow = [&] (juce::RectangleList<int> areas) {
        for (const auto& area : areas)
            screen.clear (area);
        juce::Graphics g (screen);
        g.reduceClipRegion (areas);
        window.paintEntireComponent (g, false);
    };
    repaintWindow (window.getLocalBounds());
    window.dirty().clear();

    for (size_t i = 0; i < ticks.size(); ++i)
    {
        const auto& t = ticks[i];
        if (window.getWidth() != t.width)
        {
            window.setSize (t.width, t.height);
            shown.setBounds (window.getLocalBounds());
        }
        apply (t);
        shown.tick();
        repaintWindow (window.dirty());
        window.dirty().clear();

        ReverbVisualizerComponent fresh (harness.processor);
        fresh.setSize (t.width, t.height);
        for (size_t k = 0; k <= i; ++k)
        {
            apply (ticks[k]);
            fresh.tick();
        }
        juce::Image expected (juce::Image::ARGB, t.width, t.height, true, juce::SoftwareImageType());
        {
            juce::Graphics g (expected);
            fresh.paintEntireComponent (g, false);
        }
        const auto [worst, differing] = compare (screen.getClippedImage ({ t.width, t.height }), expected);
        ASSERT_EQ (differing, 0) << "tick " << i << ", largest difference " << worst;
    }
}

// An opaque picture copied by the window's renderer comes out as the framework draws it: into
// four- and three-byte targets, from RGB and opaque ARGB pictures, under clips of one or several
// rectangles, moved by whole pixels (also through a scaled context), and by a fraction the
// framework rounds away. Where the framework would resample or blend (a half pixel, a scale, an
// opacity) or clip by a path, the renderer declines and the framework draws.
TEST (DirectCopyRenderer, CopiesAnOpaquePictureAsTheFrameworkDrawsIt)
{
    juce::Image picture (juce::Image::ARGB, 37, 23, false, juce::SoftwareImageType());
    juce::Random random (5);
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            picture.setPixelAt (x, y, juce::Colour (0xff000000 | (juce::uint32)random.nextInt()));
    auto pictureRgb = picture.convertedToFormat (juce::Image::RGB);

    juce::RectangleList<int> holed ({ 0, 0, 60, 40 });
    holed.subtract (juce::Rectangle<int> (12, 9, 10, 6));
    juce::Path diamond;
    diamond.addTriangle (0.0f, 20.0f, 30.0f, 0.0f, 60.0f, 20.0f);

    struct Case
    {
        const char* name;
        juce::AffineTransform context, picture;
        bool copied;
        float opacity = 1.0f;
        bool pathClip = false;
    };
    const Case cases[] = {
        { "whole pixels", {}, juce::AffineTransform::translation (5.0f, 7.0f), true },
        { "off the target's edge", {}, juce::AffineTransform::translation (-4.0f, 30.0f), true },
        { "a fraction rounded away", {}, juce::AffineTransform::translation (3.05f, 2.1f), true },
        { "half a pixel", {}, juce::AffineTransform::translation (3.5f, 2.0f), false },
        { "through a scaled context", juce::AffineTransform::scale (2.0f),
          juce::AffineTransform::translation (3.0f, 4.0f).scaled (0.5f), true },
        { "scaled", {}, juce::AffineTransform::scale (1.5f), false },
        { "an opacity", {}, juce::AffineTransform::translation (1.0f, 1.0f), false, 0.5f },
        { "a path's clip", {}, juce::AffineTransform::translation (1.0f, 1.0f), false, 1.0f, true },
    };

    for (const auto targetFormat : { juce::Image::ARGB, juce::Image::RGB })
        for (const juce::Image* source : { &picture, &pictureRgb })
            for (const auto& clip : { juce::RectangleList<int> ({ 2, 3, 50, 30 }), holed })
                for (const auto& c : cases)
                {
                    const auto draw = [&] (bool direct) {
                        juce::Image target (targetFormat, 60, 40, false, juce::SoftwareImageType());
                        target.clear (target.getBounds(), juce::Colour (0xff204060));
                        DirectCopyRenderer context (target, {}, clip);
                        juce::Graphics g (context);
                        g.addTransform (c.context);
                        g.setOpacity (c.opacity);
                        if (c.pathClip)
                            g.reduceClipRegion (diamond);
                        if (! direct)
                            g.drawImageTransformed (*source, c.picture);
                        else if (const auto copied = context.copyOpaque (*source, c.picture); ! copied)
                        {
                            EXPECT_FALSE (c.copied) << c.name;
                            g.drawImageTransformed (*source, c.picture);
                        }
                        else
                        {
                            EXPECT_TRUE (c.copied) << c.name;
                        }
                        return target;
                    };
                    const auto [worst, differing] = compare (draw (true), draw (false));
                    EXPECT_EQ (differing, 0) << c.name << ", " << (targetFormat == juce::Image::RGB ? "RGB" : "ARGB")
                                             << " target, largest difference " << worst;
                }
}

// In a window (within a host, the wrapper's component is at its top), the editor's frames reach
// the window through its renderer exactly as the framework would draw them, at 100 %, 150 % and
// 200 %; the window's component takes the editor's look and feel only while the editor lives.
TEST (DirectCopyRenderer, TheEditorsWindowShowsWhatTheFrameworkWouldDraw)
{
    ProcessorHarness harness;
    harness.set ("mode", 2.0f);
    harness.set ("epicEngine", 100.0f);
    harness.set ("diffusion", 100.0f);
    harness.settle();

    for (const auto scale : { 1.0f, 1.5f, 2.0f })
    {
        const auto width = juce::roundToInt (1120.0f * scale), height = juce::roundToInt (680.0f * scale);
        HeadlessWindow window;
        window.setSize (width, height);
        window.addToDesktop (0);
        window.setVisible (true);
        const auto& defaultLook = juce::LookAndFeel::getDefaultLookAndFeel();
        juce::Image screen (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (harness.processor.createEditorIfNeeded());
            editor->setSize (width, height);
            window.addAndMakeVisible (*editor);
            ASSERT_NE (&window.getLookAndFeel(), &defaultLook);
            auto* visualiser = findAll<ReverbVisualizerComponent> (*editor).at (0);

            const auto repaintWindow = [&] (const juce::RectangleList<int>& areas) {
                for (const auto& area : areas)
                    screen.clear (area);
                const auto context = window.getLookAndFeel().createGraphicsContext (screen, {}, areas);
                juce::Graphics g (*context);
                window.paintEntireComponent (g, false);
            };
            repaintWindow (window.getLocalBounds());
            window.dirty().clear();
            juce::Random random (9);
            for (int tick = 0; tick < 6; ++tick)
            {
                harness.processor.wetLevel.store (0.2f + 0.6f * random.nextFloat());
                visualiser->tick();
                repaintWindow (window.dirty());
                window.dirty().clear();
            }

            juce::Image expected (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
            {
                juce::Graphics g (expected);
                window.paintEntireComponent (g, false);
            }
            const auto [worst, differing] = compare (screen, expected);
            EXPECT_EQ (differing, 0) << "scale " << scale << ", largest difference " << worst;
        }
        EXPECT_EQ (&window.getLookAndFeel(), &defaultLook) << "scale " << scale;
    }
}

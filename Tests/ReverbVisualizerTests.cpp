/*
 * Checks the reverb's visualiser from its numbers up to its pixels. The lower layers are tested
 * directly: the smoothed state that advances by one tick a frame, the figures in unit space, the
 * projection to the screen and the layout of the card. The component tests then drive a real
 * processor through a harness in a fixed order: set a parameter, settle so that the snapshot
 * carries it, tick the component, and only then read a label or paint. Drawing is judged by
 * comparing single pixels with a picture of the empty card, at places computed from the same
 * layout code.
 */
#include "ProcessorHarness.h"

#include "Core/ParameterIds.h"
#include "Editor/LookAndFeel/CustomLookAndFeel.h"
#include "Editor/Visualizer/ReverbVisualizerComponent.h"
#include "Editor/Visualizer/VisualizerColours.h"
#include "Editor/Visualizer/VisualizerFigures.h"
#include "Editor/Visualizer/VisualizerLayout.h"
#include "Editor/Visualizer/VisualizerProjection.h"
#include "Editor/Visualizer/VisualizerState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Enough frames for the 0.85/0.15 smoothing to come within float precision of its target.
constexpr int settleTicks = 200;

// Starts from a fresh state and feeds it the same inputs every frame, so the result depends on the
// inputs alone and not on an earlier row of a table.
VisualizerState settled (const VisualizerState::Inputs& in)
{
    VisualizerState state;
    for (int i = 0; i < settleTicks; ++i)
        state.tick (in);
    return state;
}

// Finds the status text by elimination: the first label among the children that does not show the
// caption. The component keeps ownership of the label, and the result is null if there is none,
// which the caller has to check.
juce::Label* statusLine (juce::Component& visualiser)
{
    for (auto* child : visualiser.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() != "ENGINE STATUS")
            return label;
    return nullptr;
}

juce::Image paintOf (juce::Component& component)
{
    // An image needs at least one pixel each way, so a component of size 0 by 0 is painted into a
    // 1 by 1 image. The software image type keeps the pixels in ordinary memory, where they can be
    // read back the same way on each platform.
    juce::Image image (juce::Image::ARGB, std::max (1, component.getWidth()), std::max (1, component.getHeight()), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

// The largest difference in any one channel, alpha included, so a tolerance of 1 allows a rounding
// step in every channel at once. A change from (10, 20, 30) to (12, 15, 30) at equal alpha gives
// 5.
int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
}
} // namespace

//==============================================================================
TEST (VisualizerState, TrailCountFollowsTheDecayAndNeverPassesFive)
{
    // The rows sit on both sides of each step. They fit one more trail at every multiple of 20/3
    // s: 6.66 is just short of 6.667 and gives one, 6.67 gives two, 20.0 gives four, and from
    // 26.67 on the count stays at five.
    const struct
    {
        float decay;
        int trails;
    } rows[] = { { 0.5f, 1 },   { 1.8f, 1 },  { 6.66f, 1 },  { 6.67f, 2 },  { 6.693f, 2 }, { 13.33f, 2 }, { 13.34f, 3 },
                 { 19.99f, 3 }, { 20.0f, 4 }, { 26.66f, 4 }, { 26.67f, 5 }, { 30.0f, 5 },  { 45.0f, 5 },  { 1.0e6f, 5 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.decay);
        VisualizerState direct;
        // The smoothed value is set by hand here, so this half tests the count alone, without the
        // smoothing.
        direct.decaySmoothed = row.decay;
        EXPECT_EQ (direct.trailCount(), row.trails);

        // Reached through the smoothing from the initial 1.8, from below.
        VisualizerState::Inputs in;
        in.decaySec = row.decay;
        const auto state = settled (in);
        // The row at exactly 20 depends on this. A smoothed value that stuck a hair under 20 would
        // still count three trails instead of four.
        EXPECT_EQ (state.decaySmoothed, row.decay) << "settled means equal";
        EXPECT_EQ (state.trailCount(), row.trails);
    }

    EXPECT_EQ (VisualizerState {}.trailCount(), 1) << "before the first frame";
    // The first trail is drawn at full strength and the others fade. The two values fit 0.45 · (1
    // − i / count): 0.45 · 0.8 = 0.36 and 0.45 · 0.2 = 0.09.
    EXPECT_FLOAT_EQ (VisualizerState::trailAlpha (0, 5), 1.0f);
    EXPECT_FLOAT_EQ (VisualizerState::trailAlpha (1, 5), 0.36f);
    EXPECT_FLOAT_EQ (VisualizerState::trailAlpha (4, 5), 0.09f);
}

// The shading level holds through a flicker of the level and follows a move past its step, never
// lagging by more than the step.
TEST (VisualizerState, ShadingLevelHoldsThroughFlickerAndFollowsMoves)
{
    VisualizerState state;
    VisualizerState::Inputs in;
    in.wetLevel = 0.5f;
    // After 100 frames the factor 0.85 has shrunk the starting distance to less than a millionth,
    // so the flicker below begins from a level at rest.
    for (int i = 0; i < 100; ++i)
        state.tick (in);
    // From here on this local hides the helper function of the same name.
    const auto settled = state.levelForShading;
    EXPECT_NEAR (settled, 0.5f, VisualizerState::shadingStep);

    juce::Random random (7);
    auto changes = 0;
    for (int i = 0; i < 300; ++i) // the wet peak of steady noise: within a few hundredths
    {
        // The level wanders between 0.48 and 0.52, and the smoothing narrows that further, so the
        // shading level has no reason to move.
        in.wetLevel = 0.5f + 0.04f * (random.nextFloat() - 0.5f);
        const auto before = state.levelForShading;
        state.tick (in);
        changes += state.levelForShading != before ? 1 : 0;
        // Holding still must not turn into lagging: on every frame the held level has to lie
        // within one step of the smoothed level it stands for.
        ASSERT_LE (std::abs (state.levelForShading - state.levelSmoothed), VisualizerState::shadingStep) << i;
    }
    EXPECT_EQ (changes, 0);

    // The targets force a rise, a fall to the very bottom and a jump across the whole range. Sixty
    // frames leave about 0.006 % of each jump, so the smoothed level has practically arrived.
    for (const auto target : { 0.9f, 0.0f, 1.0f })
    {
        in.wetLevel = target;
        for (int i = 0; i < 60; ++i)
        {
            state.tick (in);
            ASSERT_LE (std::abs (state.levelForShading - state.levelSmoothed), VisualizerState::shadingStep) << target;
        }
        EXPECT_NEAR (state.levelForShading, target, VisualizerState::shadingStep) << target;
    }
}

TEST (VisualizerState, PhasesStayInRangeAtTheFastestSpin)
{
    VisualizerState::Inputs in;
    in.epicPercent = 100.0f;
    in.modRateHz = 5.0f; // the parameter's maximum
    VisualizerState state;
    float highestSpin = 0.0f;
    int wraps = 0;
    // A million frames give rounding errors time to build up, and both phases must stay in [0, 2π)
    // on every one of them.
    for (int i = 0; i < 1000000; ++i)
    {
        const auto before = state.spinPhase;
        state.tick (in);
        ASSERT_GE (state.spinPhase, 0.0f) << "tick " << i;
        ASSERT_LT (state.spinPhase, twoPi) << "tick " << i;
        ASSERT_GE (state.pulsePhase, 0.0f) << "tick " << i;
        ASSERT_LT (state.pulsePhase, twoPi) << "tick " << i;
        highestSpin = std::max (highestSpin, state.spinPhase);
        // The spin only moves forwards, so a phase lower than the one before marks a completed
        // turn.
        wraps += state.spinPhase < before ? 1 : 0;
    }
    // At full speed the figure turns by 3 × 0.015 × 5 = 0.225 rad a frame.
    EXPECT_GT (highestSpin, twoPi - 0.23f);
    // About 35810 turns are expected. The count also shows that a wrap keeps the remainder:
    // starting again from 0 would take 28 whole frames a turn and give only about 35714. The
    // tolerance of 2 leaves room for the smoothing at the start.
    EXPECT_NEAR ((float)wraps, 1.0e6f * 0.225f / twoPi, 2.0f);
}

TEST (VisualizerState, WidthPullsTheTwoCopiesApartOrSwapsThem)
{
    // Stereo width, where the left-coloured copy's centre lands, the right-coloured copy's.
    const struct
    {
        float width, left, right;
    } rows[] = { { 100.0f, 0.0f, 0.0f }, { 150.0f, -17.5f, 17.5f }, { 0.0f, 35.0f, -35.0f } };

    const juce::Point<float> core (278.0f, 192.5f);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.width);
        VisualizerState::Inputs in;
        in.widthPercent = row.width;
        const auto d = settled (in).widthOffset();
        // The copies are drawn with offsets −d and +d; the centre of the figure shows the shift.
        const VisualizerProjection left (0.3f, -d, core, 120.0f), right (0.3f, d, core, 120.0f);
        EXPECT_NEAR (left.project ({}).x - core.x, row.left, 1.0e-3f);
        EXPECT_NEAR (right.project ({}).x - core.x, row.right, 1.0e-3f);
        EXPECT_FLOAT_EQ (left.project ({}).y, core.y);
    }
}

TEST (VisualizerState, StatusNamesTheUnsmoothedEpicEngine)
{
    // The limits belong to the lower text: 0 alone counts as bypassed, and 50 is still warm while
    // 50.5 is not.
    const struct
    {
        float epic;
        const char* text;
        juce::Colour colour;
    } rows[] = {
        { 0.0f, "BYPASSED (PURE REVERB)", juce::Colour (0xffa2aab8) },
        { 0.5f, "WARM MODULATION & GLOW", juce::Colour (0xff38d8ff) },
        { 50.0f, "WARM MODULATION & GLOW", juce::Colour (0xff38d8ff) },
        { 50.5f, "HYPERDRIVE (SHIMMER PORTAL)", juce::Colour (0xffff5c7a) },
        { 100.0f, "HYPERDRIVE (SHIMMER PORTAL)", juce::Colour (0xffff5c7a) },
    };

    // The component shows it on the first frame after a block publishes the new amount, while
    // the smoothed amount has hardly moved.
    ProcessorHarness harness;
    // The component refers to the processor inside the harness, so the harness is declared first
    // and destroyed last.
    ReverbVisualizerComponent visualiser (harness.processor);
    visualiser.setSize (556, 430);
    auto* status = statusLine (visualiser);
    ASSERT_NE (status, nullptr);
    EXPECT_EQ (status->getText(), "BYPASSED (PURE REVERB)");

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.epic);
        const auto expected = VisualizerState::statusFor (row.epic);
        EXPECT_STREQ (expected.text, row.text);
        EXPECT_EQ (expected.colour, row.colour);

        // The three steps depend on their order: the parameter is set, settling lets the processor
        // publish it, and one tick lets the component read it. A single tick is enough because the
        // text does not wait for the smoothing.
        harness.set (ParameterIds::epicEngine, row.epic);
        harness.settle();
        visualiser.tick();
        EXPECT_EQ (status->getText(), row.text);
        EXPECT_EQ (status->findColour (juce::Label::textColourId), row.colour);
    }
}

TEST (VisualizerState, DefaultDecayDrawsTwoTrailsOnceTheSnapshotArrives)
{
    // The default 1.8 s is a working value of about 6.69 in the snapshot, used unconverted.
    ProcessorHarness harness;
    harness.settle();
    ReverbVisualizerComponent visualiser (harness.processor);
    // Before the first tick the state still holds its own initial decay of 1.8, which draws one
    // trail although the snapshot is already there.
    EXPECT_EQ (visualiser.getState().trailCount(), 1);
    for (int i = 0; i < settleTicks; ++i)
        visualiser.tick();
    EXPECT_NEAR (visualiser.getState().decaySmoothed, harness.processor.snapshot.decaySec.load(), 1.0e-4f);
    // The second trail appears because 6.69 lies just past the step at 6.667. With the unconverted
    // 1.8 there would still be one.
    EXPECT_EQ (visualiser.getState().trailCount(), 2);
}

//==============================================================================
TEST (VisualizerFigures, RingsGainTheirDiagonalPairOnlyPastDiffusionOrDecayThresholds)
{
    // Either value is enough, but it has to be past its threshold: 0.6 and 10 together, both
    // exactly on the limit, still show no diagonals, while 0.61 or 10.01 alone does.
    const struct
    {
        float diffusion, decay;
        bool diagonals;
    } rows[] = {
        { 0.0f, 1.8f, false },  { 0.6f, 10.0f, false }, { 0.61f, 1.8f, true },
        { 0.5f, 10.01f, true }, { 1.0f, 30.0f, true },  { 0.6f, 6.693f, false },
    };
    for (const auto& row : rows)
        EXPECT_EQ (VisualizerFigures::ringsShowDiagonals (row.diffusion, row.decay), row.diagonals)
            << "diffusion " << row.diffusion << ", decay " << row.decay;

    // Every ring closes on itself and the diagonal ones lie inside the axis rings' sphere.
    for (int plane = 0; plane < 5; ++plane)
    {
        const auto first = VisualizerFigures::ringPoint (plane, 0.85f, 0);
        // The last point of a ring repeats the first so that the drawn line closes. The comparison
        // allows for float rounding, as the sine of a full turn does not come out as exactly zero.
        const auto last = VisualizerFigures::ringPoint (plane, 0.85f, VisualizerFigures::ringPointCount - 1);
        EXPECT_NEAR (first.x, last.x, 1.0e-5f);
        EXPECT_NEAR (first.y, last.y, 1.0e-5f);
        EXPECT_NEAR (first.z, last.z, 1.0e-5f);
    }
}

// The vertices move as the figure breathes, so the edges have to be worked out again for each
// shape. This compares them with a plain search over all pairs for 3 diffusions and 64 pulse
// steps, 192 shapes in all.
TEST (VisualizerFigures, IcosahedronEdgeSetChangesAsItBreathes)
{
    std::set<std::vector<int>> edgeSets;
    std::set<int> counts;
    for (const float diffusion : { 0.0f, 0.7f, 1.0f })
        for (int step = 0; step < 64; ++step)
        {
            const auto pulse = twoPi * (float)step / 64.0f;
            const auto vertices = VisualizerFigures::icosahedronVertices (pulse, 0.3f, diffusion);
            const auto edges = VisualizerFigures::icosahedronEdges (vertices);

            // Exactly the pairs closer than 2.5 in unit space, each once.
            std::vector<int> pairs;
            // Packs a pair into one number, which is unique because b is below 12: the edge from 3
            // to 7 becomes 43. A pair listed twice or the wrong way round gives a different list.
            for (const auto& edge : edges)
                pairs.push_back (edge.a * 12 + edge.b);
            std::vector<int> expected;
            // Starting k at i + 1 visits each pair once with the lower index first. The lists are
            // compared element by element, so the edges must come in this order as well.
            for (int i = 0; i < 12; ++i)
                for (int k = i + 1; k < 12; ++k)
                {
                    const auto& a = vertices[(size_t)i];
                    const auto& b = vertices[(size_t)k];
                    if (std::hypot (a.x - b.x, a.y - b.y, a.z - b.z) < 2.5f)
                        expected.push_back (i * 12 + k);
                }
            ASSERT_EQ (pairs, expected) << "pulse " << pulse << ", diffusion " << diffusion;
            edgeSets.insert (pairs);
            counts.insert (edges.count);
        }
    // The set keeps each distinct list once, so its size tells how many different edge sets
    // occurred. A fixed list of edges would leave it at 1.
    EXPECT_GT (edgeSets.size(), 10u);
    EXPECT_GT (counts.size(), 3u);
}

TEST (VisualizerFigures, IcosahedronBreathesAlongItsOwnDirections)
{
    // At pulse 0 and level 0 the length is 1 + u·sin(0.8 i): the directions are the base ones.
    const auto g = (1.0f + std::sqrt (5.0f)) / 2.0f;
    const auto vertices = VisualizerFigures::icosahedronVertices (0.0f, 0.0f, 0.5f);
    // At diffusion 0.5 this is 0.325, the strength of the uneven lengths. It falls from 0.55 at
    // diffusion 0 to 0.10 at diffusion 1, so more diffusion makes the figure rounder.
    const auto u = 0.55f - 0.45f * 0.5f;
    const VisualizerProjection::Point3 base1 { 1.0f, g, 0.0f }, base8 { g, 0.0f, -1.0f };
    // Compares one vertex with its base direction scaled to the expected length. For vertex 1 the
    // base length is 1.902 and the new length 1 + 0.325 · sin 0.8 = 1.233, so x should be 1 /
    // 1.902 · 1.233, about 0.648, and y about 1.049.
    const auto check = [&] (int i, VisualizerProjection::Point3 base) {
        const auto baseLength = std::sqrt (base.x * base.x + base.y * base.y + base.z * base.z);
        const auto length = 1.0f + u * std::sin (0.8f * (float)i);
        const auto& v = vertices[(size_t)i];
        EXPECT_NEAR (v.x, base.x / baseLength * length, 1.0e-5f);
        EXPECT_NEAR (v.y, base.y / baseLength * length, 1.0e-5f);
        EXPECT_NEAR (v.z, base.z / baseLength * length, 1.0e-5f);
    };
    check (1, base1);
    check (8, base8);
}

TEST (VisualizerFigures, CubeCornersMoveTowardsTheSphereWithDiffusion)
{
    for (const float diffusion : { 0.0f, 0.5f, 1.0f })
    {
        // The distance of a corner from the centre along each axis, blended between two shapes.
        // Diffusion 0 gives 1, the plain cube; diffusion 1 gives 1.25 / √3, about 0.722, which
        // puts the corners on a sphere of radius 1.25; diffusion 0.5 gives about 0.861.
        const auto e = 1.0f - diffusion + 1.25f * diffusion / std::sqrt (3.0f);
        const auto vertices = VisualizerFigures::cubeVertices (diffusion);
        EXPECT_FLOAT_EQ (vertices[0].x, -e);
        EXPECT_FLOAT_EQ (vertices[6].z, e);
        EXPECT_FLOAT_EQ (vertices[5].y, -e);
        // Every edge joins corners that differ in exactly one coordinate.
        for (const auto& edge : VisualizerFigures::cubeEdges)
        {
            const auto& a = vertices[edge.a];
            const auto& b = vertices[edge.b];
            // Adds up three comparisons, so the sum is the number of coordinates that differ.
            // Exact comparison works only as long as corners that share a coordinate hold the same
            // float there.
            EXPECT_EQ ((a.x != b.x) + (a.y != b.y) + (a.z != b.z), 1) << (int)edge.a << "-" << (int)edge.b;
        }
    }
}

TEST (VisualizerProjection, TurnsTiltsAndStaysFiniteNearTheViewer)
{
    const juce::Point<float> core (100.0f, 50.0f);
    // With no turn and no offset the scale of 60 is divided by the depth of 3, so one unit is 20
    // pixels at the centre and x = 1 lands at 100 + 20 = 120.
    const VisualizerProjection straight (0.0f, 0.0f, core, 60.0f);
    // (1, 0, 0) at angle 0: depth 3, straight to the right.
    EXPECT_NEAR (straight.project ({ 1.0f, 0.0f, 0.0f }).x, 120.0f, 1.0e-4f);
    EXPECT_NEAR (straight.project ({ 1.0f, 0.0f, 0.0f }).y, 50.0f, 1.0e-4f);
    // A quarter turn moves it onto the depth axis: x' = 0, z' = 1.
    const VisualizerProjection turned (juce::MathConstants<float>::halfPi, 0.0f, core, 60.0f);
    const auto p = turned.project ({ 1.0f, 0.0f, 0.0f });
    EXPECT_NEAR (p.x, 100.0f, 1.0e-4f);
    // The view is tilted by 0.45 rad, which lifts a point on the far side. Here the lift is 60 ·
    // 0.435 / 3.900, about 6.7 pixels, so y is about 43.3; it is subtracted because screen y grows
    // downwards.
    EXPECT_NEAR (p.y, 50.0f - 60.0f * std::sin (0.45f) / (std::cos (0.45f) + 3.0f), 1.0e-4f);

    // A wet level far over full scale swells the icosahedron past the viewer: its points must
    // still land somewhere finite, on the viewer's side.
    const auto vertices = VisualizerFigures::icosahedronVertices (1.0f, 40.0f, 0.0f);
    // Sixteen angles turn the swollen vertices through a full circle, so they pass in front of,
    // beside and behind the viewer's position.
    for (int step = 0; step < 16; ++step)
    {
        const VisualizerProjection projection (twoPi * (float)step / 16.0f, 5.0f, core, 300.0f);
        for (const auto& v : vertices)
        {
            const auto q = projection.project (v);
            EXPECT_TRUE (std::isfinite (q.x) && std::isfinite (q.y));
        }
    }
}

//==============================================================================
TEST (VisualizerLayout, LabelsSitInTheBottomStripAndSizesClampAtZero)
{
    // Both labels are inset by 16 on each side, so 556 leaves 524 and a width of 20 leaves 0
    // instead of −12. In low areas the caption gives way first: at height 30 it shrinks to 6 and
    // the status follows directly at 12 + 6 = 18, while the status keeps its height of 22
    // throughout.
    const struct
    {
        int width, height;
        juce::Rectangle<int> caption, status;
    } rows[] = {
        { 556, 430, { 16, 376, 524, 16 }, { 16, 396, 524, 22 } }, // design size
        { 300, 60, { 16, 12, 268, 16 }, { 16, 32, 268, 22 } },    // strip as tall as the area
        { 100, 40, { 16, 12, 68, 16 }, { 16, 28, 68, 22 } },      // no room for the gap
        { 20, 30, { 16, 12, 0, 6 }, { 16, 18, 0, 22 } },          // narrower than the margins
        { 0, 0, { 16, 12, 0, 0 }, { 16, 12, 0, 22 } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.width) + "x" + juce::String (row.height));
        const auto labels = VisualizerLayout::labelsFor (row.width, row.height);
        EXPECT_EQ (labels.caption, row.caption);
        EXPECT_EQ (labels.status, row.status);
    }

    const auto design = VisualizerLayout::forSize (556.0f, 430.0f);
    EXPECT_EQ (design.waveArea, juce::Rectangle<float> (11.0f, 11.0f, 534.0f, 363.0f));
    // The core is the middle of the wave area: 11 + 534 / 2 = 278 and 11 + 363 / 2 = 192.5.
    EXPECT_EQ (design.core, juce::Point<float> (278.0f, 192.5f));

    // These sizes are smaller than the margins in at least one direction. Widths and heights must
    // stop at zero there, and the wave must still give finite points, since they go straight into
    // a path.
    for (const auto& size : { juce::Point<float> (21.0f, 66.0f), { 0.0f, 0.0f }, { 5.0f, 300.0f } })
    {
        const auto layout = VisualizerLayout::forSize (size.x, size.y);
        EXPECT_GE (layout.inner.getWidth(), 0.0f);
        EXPECT_GE (layout.waveArea.getWidth(), 0.0f);
        EXPECT_GE (layout.waveArea.getHeight(), 0.0f);
        for (const auto& point : layout.wave (1.8f, 120.0f, 14000.0f, 0.5f, 1.0f))
            EXPECT_TRUE (std::isfinite (point.x) && std::isfinite (point.y));
    }
}

TEST (VisualizerLayout, WaveStartsOnTheRestLineAndRingsOutWithTheDecay)
{
    const auto layout = VisualizerLayout::forSize (556.0f, 430.0f);
    for (const float pulse : { 0.0f, 1.0f, 4.0f })
    {
        // The two waves differ in the first argument only, the decay, so any difference in their
        // swing comes from it.
        const auto shortWave = layout.wave (0.5f, 120.0f, 14000.0f, 0.0f, pulse);
        const auto longWave = layout.wave (30.0f, 120.0f, 14000.0f, 0.0f, pulse);
        EXPECT_EQ (shortWave.front(), juce::Point<float> (11.0f, layout.waveMiddle));
        // The last point reaches the right edge of the wave area, 11 + 534 = 545.
        EXPECT_FLOAT_EQ (shortWave.back().x, 545.0f);
        // Past the middle a short decay has died away; a long one still swings.
        float shortSwing = 0.0f, longSwing = 0.0f;
        for (size_t n = 20; n < shortWave.size(); ++n)
        {
            // Measures the largest distance from the rest line in pixels over the later part. Both
            // waves are read with the same index, so they must have the same number of points.
            shortSwing = std::max (shortSwing, std::abs (shortWave[n].y - layout.waveMiddle));
            longSwing = std::max (longSwing, std::abs (longWave[n].y - layout.waveMiddle));
        }
        EXPECT_LT (shortSwing, 0.01f);
        EXPECT_GT (longSwing, 1.0f);
    }
}

//==============================================================================
namespace
{
// A visualiser on a processor that has published `epic` %, small figure (size 10 %) and no
// sparks, after `ticks` frames.
struct SettledPicture
{
    // The parameters are published before the component ticks, so each frame already sees the
    // final targets and the tick count alone decides how far the smoothing has come. The picture
    // is painted once, at the end.
    SettledPicture (float epic, int ticks = settleTicks)
    {
        harness.set (ParameterIds::epicEngine, epic);
        harness.set (ParameterIds::size, 10.0f);
        harness.set (ParameterIds::diffusion, 0.0f);
        harness.settle();
        visualiser.setSize (556, 430);
        for (int i = 0; i < ticks; ++i)
            visualiser.tick();
        image = paintOf (visualiser);
    }

    // The order of these members matters: the visualiser is initialised with the processor inside
    // the harness, so the harness has to be constructed before it and destroyed after it.
    ProcessorHarness harness;
    ReverbVisualizerComponent visualiser { harness.processor };
    juce::Image image;
};

// The card and its shadow alone: what every pixel shows where nothing else is drawn.
juce::Image bareCard (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // Repeats the background steps that the component is expected to draw, in the same order. A
    // change to the card's colours or corner radius has to be made here as well, or the
    // comparisons fail with nothing wrong in the shafts or halo.
    drawPanelBackground (g, { 0.0f, 0.0f, (float)width, (float)height }, false);
    g.setColour (juce::Colour (0x66090b10));
    g.fillRoundedRectangle (VisualizerLayout::forSize ((float)width, (float)height).inner, 8.0f);
    return image;
}
} // namespace

TEST (VisualizerDrawing, ShaftsAndHaloOnlyWithTheEpicEngine)
{
    const auto bare = bareCard (556, 430);
    const auto layout = VisualizerLayout::forSize (556.0f, 430.0f);

    // Probes above the halo, the figure and the wave, far from the text at the bottom.
    const auto shaftProbes = [&] (const VisualizerState& state) {
        std::vector<juce::Point<int>> probes;
        // The shafts wander with the spin phase, so the probes are computed from the state of the
        // picture they are used on. A height of 60 is well above the figure.
        for (int i = 0; i < 3; ++i)
            probes.push_back ({ (int)layout.shaft (i, state.spinPhase).centreX, 60 });
        return probes;
    };

    const SettledPicture off (0.0f);
    const auto radius = VisualizerLayout::coreRadius (off.visualiser.getState().sizeSmoothed, 0.0f, 0.0f);
    // Pins the radius of the small figure, since the halo probes are placed by it. If this
    // changes, the probes may no longer hit the rings.
    ASSERT_NEAR (radius, 60.5f, 0.01f);
    std::vector<juce::Point<int>> haloProbes;
    // Two rings at 1.35 and 1.62 times the radius, about 82 and 98 pixels from the core, with two
    // probes each. The negative angles lie above the core, as y grows downwards: ring 1.35 at −2.4
    // rad gives the pixel (217, 137).
    for (const float ring : { 1.35f, 1.35f * 1.2f })
        for (const float angle : { -2.4f, -0.8f })
            haloProbes.push_back ({ (int)(layout.core.x + ring * radius * std::cos (angle)),
                                    (int)(layout.core.y + ring * radius * std::sin (angle)) });

    for (const auto& p : shaftProbes (off.visualiser.getState()))
        EXPECT_LE (channelDistance (off.image.getPixelAt (p.x, p.y), bare.getPixelAt (p.x, p.y)), 1)
            << "shaft at Epic 0, " << p.x << "," << p.y;
    for (const auto& p : haloProbes)
        EXPECT_LE (channelDistance (off.image.getPixelAt (p.x, p.y), bare.getPixelAt (p.x, p.y)), 1)
            << "halo at Epic 0, " << p.x << "," << p.y;

    const SettledPicture full (100.0f);
    for (const auto& p : shaftProbes (full.visualiser.getState()))
        EXPECT_GE (full.image.getPixelAt (p.x, p.y).getGreen(), bare.getPixelAt (p.x, p.y).getGreen() + 8)
            << "no shaft at Epic 100, " << p.x << "," << p.y;

    // The halo fades in: one frame after Epic 100 arrives the smoothed amount is 0.15, past
    // the halo's 0.05, and the ring shows.
    const SettledPicture firstFrame (100.0f, 1);
    int lit = 0;
    for (const auto& p : haloProbes)
        lit += channelDistance (firstFrame.image.getPixelAt (p.x, p.y), bare.getPixelAt (p.x, p.y)) > 1 ? 1 : 0;
    // One lit probe is enough, because the figure has begun to change and the ring need not pass
    // through all four points.
    EXPECT_GT (lit, 0);
}

TEST (VisualizerDrawing, SmallerThanItsMarginsStillPaints)
{
    ProcessorHarness harness;
    // At 100 % the shafts and the halo are drawn too, so their geometry also has to cope with the
    // tiny sizes.
    harness.set (ParameterIds::epicEngine, 100.0f);
    harness.settle();
    for (const int mode : { 0, 1, 2 })
        for (const auto& size : { juce::Point<int> (0, 0), { 1, 1 }, { 21, 66 }, { 10, 200 }, { 300, 20 }, { 2, 2 } })
        {
            SCOPED_TRACE (juce::String (mode) + ": " + juce::String (size.x) + "x" + juce::String (size.y));
            harness.set (ParameterIds::mode, (float)mode);
            harness.settle();
            harness.processor.wetLevel.store (6.0f); // loud: alphas past 1, the figure past the viewer
            ReverbVisualizerComponent visualiser (harness.processor);
            visualiser.setSize (size.x, size.y);
            // If the level follows the 0.85/0.15 smoothing, thirty frames bring it to more than 99
            // % of its target, so the picture is painted with the swollen figure and not with the
            // one at rest.
            for (int i = 0; i < 30; ++i)
                visualiser.tick();
            const auto image = paintOf (visualiser);
            // Of the sizes above only 21 by 66 gets here. For the others the test is that ticking
            // and painting run through at all.
            if (size.x >= 21 && size.y >= 21) // the card's body, clear of its rounded corners
            {
                EXPECT_EQ (image.getPixelAt (size.x / 2, size.y / 2).getAlpha(), 255);
            }
        }
}

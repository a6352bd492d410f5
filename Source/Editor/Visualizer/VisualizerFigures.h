#pragma once

#include "Editor/Visualizer/VisualizerProjection.h"

#include <array>
#include <cstdint>

// The three wire-frame figures of the visualiser in unit space, and where their sparks sit on the
// screen. D is the smoothed diffusion (0..1), P the pulse phase, L the smoothed level.
namespace VisualizerFigures
{
using Point3 = VisualizerProjection::Point3;

struct Edge
{
    std::uint8_t a, b;
};

// Cube ("Room"): corners pulled from the cube towards a sphere of radius 1.25 as D rises.
std::array<Point3, 8> cubeVertices (float diffusion) noexcept;
extern const std::array<Edge, 12> cubeEdges;
// Sparks around each cube corner `vertex` (0..7): how many, and where spark n sits.
int cubeSparkCount (float diffusion) noexcept;
juce::Point<float> cubeSpark (juce::Point<float> corner, int n, int vertex, float pulsePhase, float diffusion) noexcept;

// Gyroscope rings ("Hall"): point m (0..36) of the ring of scale k in plane 0..4.
constexpr int ringPointCount = 37;
Point3 ringPoint (int plane, float scale, int m) noexcept;
// The two diagonal rings (planes 3 and 4) join the three axis rings on a dense or long space.
bool ringsShowDiagonals (float diffusion, float decay) noexcept;
int ringSparkCount (float diffusion) noexcept;
juce::Point<float> ringSpark (const VisualizerProjection&, int n, int count, float pulsePhase, float diffusion) noexcept;
extern const std::array<Point3, 6> ringPoles;

// Icosahedron ("Cave"): the twelve vertices breathing, each along its own direction.
std::array<Point3, 12> icosahedronVertices (float pulsePhase, float level, float diffusion) noexcept;

// Pairs of breathing vertices closer than 2.5: the set changes as the figure breathes.
struct EdgeSet
{
    std::array<Edge, 66> edges; // 12 choose 2: room for every pair
    int count = 0;

    const Edge* begin() const noexcept { return edges.data(); }
    const Edge* end() const noexcept { return edges.data() + count; }
};
EdgeSet icosahedronEdges (const std::array<Point3, 12>& vertices) noexcept;
int icosahedronSparkCount (float diffusion) noexcept;
juce::Point<float> icosahedronSpark (juce::Point<float> vertex, int n, int index, float pulsePhase,
                                     float diffusion) noexcept;

template <std::size_t count>
std::array<Point3, count> scaled (const std::array<Point3, count>& points, float factor) noexcept
{
    auto result = points;
    for (auto& p : result)
        p = { p.x * factor, p.y * factor, p.z * factor };
    return result;
}
} // namespace VisualizerFigures

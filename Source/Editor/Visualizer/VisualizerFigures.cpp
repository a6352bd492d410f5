/*
 * Computes the points, edges and sparks of a cube, a set of rings and an icosahedron from the
 * smoothed settings and the pulse phase, keeping nothing from one frame to the next. Vertices come
 * out in unit space and still have to be projected; edges are index pairs into those vertex
 * arrays, so the two must keep the same order. Cube and icosahedron sparks circle a screen point
 * handed in, while ring sparks project their own. Spark offsets are therefore in screen units, not
 * unit space.
 */
#include "Editor/Visualizer/VisualizerFigures.h"

#include <cmath>

namespace VisualizerFigures
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

juce::Point<float> around (juce::Point<float> p, float angle, float distance) noexcept
{
    return { p.x + distance * std::cos (angle), p.y + distance * std::sin (angle) };
}
} // namespace

std::array<Point3, 8> cubeVertices (float diffusion) noexcept
{
    // Half the cube's edge. At D = 0 it is 1 and a corner lies sqrt(3), about 1.73, from the
    // centre; at D = 1 it is about 0.72, which puts the corner at 1.25.
    const auto e = 1.0f - diffusion + 1.25f * diffusion / std::sqrt (3.0f);
    return { { { -e, -e, -e },
               { e, -e, -e },
               { e, e, -e },
               { -e, e, -e },
               { -e, -e, e },
               { e, -e, e },
               { e, e, e },
               { -e, e, e } } };
}

// Indices into cubeVertices: four edges round the face at z = -e, four round the face at z = +e,
// then four joining corner i to corner i + 4.
const std::array<Edge, 12> cubeEdges { { { 0, 1 },
                                         { 1, 2 },
                                         { 2, 3 },
                                         { 3, 0 },
                                         { 4, 5 },
                                         { 5, 6 },
                                         { 6, 7 },
                                         { 7, 4 },
                                         { 0, 4 },
                                         { 1, 5 },
                                         { 2, 6 },
                                         { 3, 7 } } };

// The cast drops the fraction: D = 0.7 gives 2.8, so 2 sparks, and below 0.25 there are none.
int cubeSparkCount (float diffusion) noexcept { return (int)(4.0f * diffusion); }

juce::Point<float> cubeSpark (juce::Point<float> corner, int n, int vertex, float pulsePhase, float diffusion) noexcept
{
    const auto a = 1.5f * pulsePhase + 1.2f * (float)n + 0.5f * (float)vertex;
    // The distance depends on the same angle, so at a steady D the spark follows a fixed loop, 8
    // to 16 pixels from the corner at D = 1.
    return around (corner, a, (12.0f + 4.0f * std::sin (2.0f * a)) * diffusion);
}

Point3 ringPoint (int plane, float k, int m) noexcept
{
    // Steps of 10 degrees: m = 36 lands back on m = 0 and closes the ring.
    const auto t = twoPi * (float)m / 36.0f;
    const auto c = k * std::cos (t), s = k * std::sin (t);
    switch (plane)
    {
        case 0:
            return { c, s, 0.0f };
        case 1:
            return { 0.0f, c, s };
        case 2:
            return { c, 0.0f, s };
        case 3:
            // 0.707 on two axes keeps the radius at about k, since 2 * 0.707 * 0.707 is about 1.
            return { 0.707f * c, 0.707f * c, s };
        default:
            jassert (plane == 4);
            return { s, 0.707f * c, 0.707f * c };
    }
}

bool ringsShowDiagonals (float diffusion, float decay) noexcept { return diffusion > 0.6f || decay > 10.0f; }

int ringSparkCount (float diffusion) noexcept { return (int)(14.0f * diffusion); }

juce::Point<float> ringSpark (const VisualizerProjection& projection, int n, int count, float pulsePhase,
                              float diffusion) noexcept
{
    // Spreads the sparks evenly round the plane 0 ring of scale 1; `count` divides the turn, so it
    // must be above 0.
    const auto a = twoPi * (float)n / (float)count + 0.4f * pulsePhase;
    const auto s = (12.0f + 3.0f * std::sin (3.0f * pulsePhase + (float)n)) * diffusion;
    const auto onRing = projection.project ({ std::cos (a), std::sin (a), 0.0f });
    // Added after projecting, so the offset does not shrink with depth or grow with the figure's
    // radius.
    return { onRing.x + s * std::cos (3.0f * a), onRing.y + s * std::sin (3.0f * a) };
}

// The points where two of the three axis rings of scale 1 cross.
const std::array<Point3, 6> ringPoles { { { -1.0f, 0.0f, 0.0f },
                                          { 0.0f, -1.0f, 0.0f },
                                          { 0.0f, 0.0f, -1.0f },
                                          { 1.0f, 0.0f, 0.0f },
                                          { 0.0f, 1.0f, 0.0f },
                                          { 0.0f, 0.0f, 1.0f } } };

std::array<Point3, 12> icosahedronVertices (float pulsePhase, float level, float diffusion) noexcept
{
    const auto g = (1.0f + std::sqrt (5.0f)) / 2.0f;
    static const std::array<Point3, 12> base { { { -1.0f, g, 0.0f },
                                                 { 1.0f, g, 0.0f },
                                                 { -1.0f, -g, 0.0f },
                                                 { 1.0f, -g, 0.0f },
                                                 { 0.0f, -1.0f, g },
                                                 { 0.0f, 1.0f, g },
                                                 { 0.0f, -1.0f, -g },
                                                 { 0.0f, 1.0f, -g },
                                                 { g, 0.0f, -1.0f },
                                                 { g, 0.0f, 1.0f },
                                                 { -g, 0.0f, -1.0f },
                                                 { -g, 0.0f, 1.0f } } };
    const auto baseLength = std::sqrt (1.0f + g * g); // the same for every vertex
    // The swing of the two sines below: 0.55 at D = 0, only 0.1 at D = 1, so a dense space
    // breathes less.
    const auto u = 0.55f - 0.45f * diffusion;

    std::array<Point3, 12> vertices;
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const auto fi = (float)i;
        const auto length = 1.0f + u * std::sin (2.0f * pulsePhase) + u * std::sin (0.8f * fi + 1.5f * pulsePhase)
                            + 0.25f * level * std::cos (3.0f * pulsePhase - 0.5f * fi);
        // Dividing by the base length makes `length` the vertex's distance from the centre, with
        // its direction unchanged.
        const auto factor = length / baseLength;
        vertices[i] = { base[i].x * factor, base[i].y * factor, base[i].z * factor };
    }
    return vertices;
}

EdgeSet icosahedronEdges (const std::array<Point3, 12>& v) noexcept
{
    EdgeSet set;
    for (std::uint8_t i = 0; i < 12; ++i)
        for (std::uint8_t k = (std::uint8_t) (i + 1); k < 12; ++k)
        {
            const auto dx = v[i].x - v[k].x, dy = v[i].y - v[k].y, dz = v[i].z - v[k].z;
            // Compares squares to spare the root. With all lengths at 1 even opposite vertices are
            // only 2 apart, so all 66 pairs qualify; a pair drops out only when its two distances
            // from the centre add up to 2.5 or more. Entries past `count` stay unset.
            if (dx * dx + dy * dy + dz * dz < 2.5f * 2.5f)
                set.edges[(size_t)set.count++] = { i, k };
        }
    return set;
}

int icosahedronSparkCount (float diffusion) noexcept { return (int)(5.0f * diffusion); }

juce::Point<float> icosahedronSpark (juce::Point<float> vertex, int n, int index, float pulsePhase, float diffusion) noexcept
{
    const auto a = 1.5f * (float)n + 2.0f * pulsePhase + 0.3f * (float)index;
    // As in cubeSpark, distance follows angle: 9 to 19 pixels at D = 1.
    return around (vertex, a, (14.0f + 5.0f * std::sin (a)) * diffusion);
}
} // namespace VisualizerFigures

#include "Editor/Visualizer/FrameDifference.h"

#include <algorithm>
#include <vector>

#include <cstring>

juce::RectangleList<int> FrameDifference::changedTiles (const juce::Image& before, const juce::Image& after, int tileSize)
{
    jassert (tileSize > 0);
    jassert (before.getBounds() == after.getBounds() && before.getFormat() == after.getFormat());

    const juce::Image::BitmapData a (before, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (after, juce::Image::BitmapData::readOnly);
    const auto width = a.width, height = a.height;
    const auto columns = (width + tileSize - 1) / tileSize;

    juce::RectangleList<int> changed;
    juce::Array<bool> rowChanged;
    rowChanged.resize (columns);
    juce::Rectangle<int> pending; // a run of tiles repeated on the rows of tiles above

    for (int top = 0; top < height; top += tileSize)
    {
        const auto rows = juce::jmin (tileSize, height - top);
        for (int column = 0; column < columns; ++column)
        {
            const auto left = column * tileSize;
            const auto bytes = (size_t)(juce::jmin (tileSize, width - left) * a.pixelStride);
            auto differs = false;
            for (int y = top; y < top + rows && ! differs; ++y)
                differs = std::memcmp (a.getPixelPointer (left, y), b.getPixelPointer (left, y), bytes) != 0;
            rowChanged.set (column, differs);
        }

        // Runs along this row of tiles; one run spanning the same columns as the run pending from
        // the rows above extends it downwards.
        juce::RectangleList<int> runs;
        for (int column = 0; column < columns;)
        {
            if (! rowChanged[column])
            {
                ++column;
                continue;
            }
            const auto first = column;
            while (column < columns && rowChanged[column])
                ++column;
            const auto left = first * tileSize;
            runs.addWithoutMerging ({ left, top, juce::jmin (column * tileSize, width) - left, rows });
        }

        if (runs.getNumRectangles() == 1 && ! pending.isEmpty() && runs.getRectangle (0).getX() == pending.getX()
            && runs.getRectangle (0).getWidth() == pending.getWidth())
        {
            pending.setHeight (pending.getHeight() + rows);
            continue;
        }
        if (! pending.isEmpty())
            changed.addWithoutMerging (pending);
        pending = {};
        if (runs.getNumRectangles() == 1)
            pending = runs.getRectangle (0);
        else
            for (const auto& run : runs)
                changed.addWithoutMerging (run);
    }
    if (! pending.isEmpty())
        changed.addWithoutMerging (pending);
    return changed;
}

juce::RectangleList<int> FrameDifference::fewRegions (const juce::RectangleList<int>& areas, int maxRegions,
                                                      float maxOverdraw)
{
    if (areas.getNumRectangles() <= maxRegions)
        return areas;

    std::vector<juce::Rectangle<int>> sorted (areas.begin(), areas.end());
    std::sort (sorted.begin(), sorted.end(), [] (auto a, auto b) { return a.getY() < b.getY(); });
    const auto pixels = [] (juce::Rectangle<int> r) { return (double)r.getWidth() * (double)r.getHeight(); };

    // The areas starting on the same row first, as one box each; then, top to bottom, each box
    // joins the group above it while the group's box stays within the overdraw allowed for the
    // areas in it.
    struct Group
    {
        juce::Rectangle<int> box;
        double covered;
    };
    std::vector<Group> rows;
    for (const auto& area : sorted)
    {
        if (! rows.empty() && rows.back().box.getY() == area.getY())
            rows.back() = { rows.back().box.getUnion (area), rows.back().covered + pixels (area) };
        else
            rows.push_back ({ area, pixels (area) });
    }

    juce::RectangleList<int> regions;
    auto group = rows.front();
    for (size_t i = 1; i < rows.size(); ++i)
    {
        const auto joined = group.box.getUnion (rows[i].box);
        const auto covered = group.covered + rows[i].covered;
        if (pixels (joined) <= maxOverdraw * covered)
        {
            group = { joined, covered };
            continue;
        }
        regions.addWithoutMerging (group.box);
        group = rows[i];
    }
    regions.addWithoutMerging (group.box);
    if (regions.getNumRectangles() > maxRegions)
        return juce::RectangleList<int> (areas.getBounds());
    return regions;
}

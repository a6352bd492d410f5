#include "Editor/Visualizer/CoverageMask.h"

#include <algorithm>

void CoverageMask::start (juce::Rectangle<int> newArea)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        auto* r = row (y);
        forEachTouched (y, [r] (int x) { std::fill (r + x, r + x + 4, 0.0f); });
    }
    std::fill (groups.begin(), groups.end(), 0);

    const auto left = newArea.getX() & ~3;
    area = newArea.withLeft (left);
    stride = ((area.getWidth() + 3) & ~3) + 4;
    wordsPerRow = (stride / 4 + 63) / 64;
    const auto needed = (size_t)stride * (size_t)area.getHeight();
    if (values.size() < needed)
        values.resize (needed, 0.0f);
    groups.assign ((size_t)wordsPerRow * (size_t)area.getHeight(), 0);
    remembered = false;
}

bool CoverageMask::holds (const Batch& batch) const noexcept
{
    if (! remembered || (batch.lines != nullptr) != ofLines || batch.size != size || batch.alpha != alpha
        || batch.toDevice != toDevice)
        return false;
    return ofLines ? batch.count == lines.size() && std::equal (lines.begin(), lines.end(), batch.lines)
                   : batch.count == dots.size() && std::equal (dots.begin(), dots.end(), batch.dots);
}

void CoverageMask::remember (const Batch& batch)
{
    ofLines = batch.lines != nullptr;
    if (ofLines)
        lines.assign (batch.lines, batch.lines + batch.count);
    else
        dots.assign (batch.dots, batch.dots + batch.count);
    size = batch.size;
    alpha = batch.alpha;
    toDevice = batch.toDevice;
    remembered = true;
}

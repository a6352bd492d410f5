#include "Editor/Visualizer/CoverageMask.h"

#include <algorithm>

void CoverageMask::start (juce::Rectangle<int> newArea)
{
    // Each touched group is cleared with the group after it, eight floats at once: that one was
    // either touched too (its bit is taken with this one's) or is 0 already. A row holds one group
    // more than its area, so the pair never leaves the row.
    // The words are cleared on the way, so every word is 0 afterwards, whatever the new area.
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        auto* r = values.data() + (size_t)(y - area.getY()) * (size_t)stride;
        auto* words = groups.data() + (size_t)(y - area.getY()) * (size_t)wordsPerRow;
        for (int w = 0; w < wordsPerRow; ++w)
        {
            for (auto bits = words[w]; bits != 0;)
            {
                const auto bit = BitWords::lowestSetBit (bits);
                std::fill_n (r + 4 * (64 * w + bit), 8, 0.0f);
                bits &= ~(std::uint64_t { 3 } << bit);
            }
            words[w] = 0;
        }
    }

    const auto left = newArea.getX() & ~3;
    area = newArea.withLeft (left);
    stride = ((area.getWidth() + 3) & ~3) + 4;
    wordsPerRow = (stride / 4 + 63) / 64;
    const auto needed = (size_t)stride * (size_t)area.getHeight();
    if (values.size() < needed)
        values.resize (needed, 0.0f);
    groups.resize ((size_t)wordsPerRow * (size_t)area.getHeight(), 0);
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

/*
 * Sizes and zeroes the buffer, keeping the write position unless a shorter buffer excludes it.
 */
#include "Engine/DelayLine.h"

#include <algorithm>

void DelayLine::prepare (int length)
{
    buffer.assign (static_cast<size_t> (std::max (length, 0)), 0.0f);

    if (writeIndex >= size())
        writeIndex = 0;
}

void DelayLine::clear() noexcept { std::fill (buffer.begin(), buffer.end(), 0.0f); }

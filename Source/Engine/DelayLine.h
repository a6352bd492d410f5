#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

// Circular float buffer with a wrapping, linearly interpolating fractional reader. Every delay of
// the engine is built on it.
class DelayLine
{
public:
    // Replaces the buffer by `length` zeros. Allocates: call from prepareToPlay only.
    void prepare (int length);
    void clear() noexcept;

    void push (float x) noexcept
    {
        if (buffer.empty())
            return;

        buffer[static_cast<std::size_t> (writeIndex)] = x;
        advance();
    }

    // Fractional read at `position` (in slots), wrapping any number of times in both directions.
    float read (float position) const noexcept
    {
        if (buffer.empty())
            return 0.0f;

        position = wrapPosition (position, static_cast<float> (size()));

        auto i = static_cast<int> (position);
        const auto frac = position - static_cast<float> (i);

        if (i < 0 || i >= size())
            i = 0;

        const auto next = i + 1 < size() ? i + 1 : 0;
        const auto a = buffer[static_cast<std::size_t> (i)];
        return a + (buffer[static_cast<std::size_t> (next)] - a) * frac;
    }

    // `position` wrapped into [0, length) for a length of at least 1. Positions within a few
    // lengths wrap by repeated addition, as they always have; anything farther (where adding a
    // length may not change a float at all) goes through fmod, and a non-finite one reads slot 0,
    // so no position can stall the audio thread.
    static float wrapPosition (float position, float length) noexcept
    {
        if (! (length >= 1.0f))
            return 0.0f;

        if (! (std::abs (position) < 4.0f * length))
            position = std::isfinite (position) ? std::fmod (position, length) : 0.0f;

        while (position < 0.0f)
            position += length;
        while (position >= length)
            position -= length;

        return position;
    }

    int size() const noexcept { return static_cast<int> (buffer.size()); }
    bool empty() const noexcept { return buffer.empty(); }
    int getWriteIndex() const noexcept { return writeIndex; }

    float* data() noexcept { return buffer.data(); }
    const float* data() const noexcept { return buffer.data(); }

protected:
    void advance() noexcept
    {
        if (++writeIndex >= size())
            writeIndex = 0;
    }

    std::vector<float> buffer;
    int writeIndex = 0;
};

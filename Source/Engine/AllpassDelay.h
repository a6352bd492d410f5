#pragma once

#include "Engine/DelayLine.h"

// Schroeder allpass (g + z^-N) / (1 + g z^-N), N being the buffer length.
class AllpassDelay : public DelayLine
{
public:
    float process (float x) noexcept
    {
        if (buffer.empty())
            return x;

        auto& slot = buffer[static_cast<std::size_t> (writeIndex)];
        const auto d = slot;
        const auto v = x - g * d;
        slot = v;
        advance();
        return v * g + d;
    }

    void setCoefficient (float newG) noexcept { g = newG; }
    float getCoefficient() const noexcept { return g; }

private:
    float g = 0.6f;
};

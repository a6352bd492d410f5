#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

// Parameter gestures and values made inside the plug-in (by the editor or the presets), carried
// from the main thread to the next process() or flush(), where they become the host's output
// events. One writer (the main thread) and one reader (whichever thread runs process or flush);
// neither side locks or allocates.
class ClapParameterEventQueue
{
public:
    enum class Kind : uint8_t
    {
        gestureBegin,
        value,
        gestureEnd
    };

    struct Entry
    {
        Kind kind = Kind::value;
        int parameterIndex = 0;
        float value = 0.0f;
    };

    // Writer side. False when the queue is full; the reader then learns it through takeOverflow.
    bool push (const Entry& entry) noexcept;

    // Reader side: hands the oldest entry to `send` and removes it only when `send` returns true,
    // so an entry the host could not take is offered again next time. False when nothing was sent.
    template <typename Send>
    bool sendOldest (Send&& send) noexcept
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead (1, start1, size1, start2, size2);

        if (size1 + size2 == 0)
            return false;

        if (! send (entries[(size_t)(size1 > 0 ? start1 : start2)]))
            return false;

        fifo.finishedRead (1);
        return true;
    }

    bool isEmpty() const noexcept { return fifo.getNumReady() == 0; }

    // True once after entries were dropped because the queue was full.
    bool takeOverflow() noexcept { return overflowed.exchange (false); }

private:
    static constexpr int capacity = 1024;

    juce::AbstractFifo fifo { capacity };
    std::array<Entry, (size_t)capacity> entries {};
    std::atomic<bool> overflowed { false };
};

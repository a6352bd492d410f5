#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Thirty ticks a second for an animated component. While the component is in a window the ticks
// ride on that window's vertical-blank callbacks, which the framework already runs and after
// which it paints: a tick's repaint goes out in the same pass, and the animation adds no wakeups
// of its own (each timer of its own would wake the timer thread and the message thread, and the
// window would paint again at the next vertical blank). With no window, or on a system that sends
// no vertical blanks, a 33 ms timer ticks instead; while vertical blanks arrive it only checks,
// four times a second, that they still do.
class FrameClock : private juce::Timer
{
public:
    static constexpr double periodMs = 1000.0 / 30.0;
    static constexpr int timerMs = 33;
    static constexpr int watchMs = 250;

    FrameClock (juce::Component& owner, std::function<void()> tick);
    ~FrameClock() override;

    // Whether vertical blanks drive the ticks (they arrived within the last 100 ms).
    bool ridesVerticalBlank() const noexcept;
    juce::uint64 getTickCount() const noexcept { return ticks; }

    // When ticks are due, given the times of vertical blanks (ms): every 33.3 ms on average,
    // whatever the display's rate, each on the first vertical blank that is at most a few
    // milliseconds early for it.
    class Schedule
    {
    public:
        bool tickAt (double nowMs) noexcept;

    private:
        static constexpr double earlyMs = 4.0;
        double nextDueMs = -1.0e12;
    };

private:
    void onVerticalBlank();
    void timerCallback() override;
    void advance();

    std::function<void()> tick;
    juce::uint64 ticks = 0;
    Schedule schedule;
    double lastVerticalBlankMs = -1.0e12;
    juce::VBlankAttachment attachment; // last: detached before the rest goes
};

#include "Editor/Drawing/FrameClock.h"

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
constexpr double vblankSilenceMs = 100.0;
} // namespace

bool FrameClock::Schedule::tickAt (double now) noexcept
{
    if (now < nextDueMs - earlyMs)
        return false;
    // The next tick is one period after this one was due, so that a display whose rate is no
    // multiple of 30 still averages 30 ticks; after a stall (a long paint, a busy host), one
    // period from now rather than a burst to catch up.
    nextDueMs += periodMs;
    if (nextDueMs < now)
        nextDueMs = now + periodMs;
    return true;
}

FrameClock::FrameClock (juce::Component& owner, std::function<void()> tickFunction)
    : tick (std::move (tickFunction))
    , attachment (&owner, [this] { onVerticalBlank(); })
{
    jassert (tick != nullptr);
    startTimer (timerMs);
}

FrameClock::~FrameClock() { stopTimer(); }

bool FrameClock::ridesVerticalBlank() const noexcept { return nowMs() - lastVerticalBlankMs < vblankSilenceMs; }

void FrameClock::onVerticalBlank()
{
    const auto now = nowMs();
    lastVerticalBlankMs = now;
    if (getTimerInterval() != watchMs)
        startTimer (watchMs);
    if (schedule.tickAt (now))
        advance();
}

void FrameClock::advance()
{
    ++ticks;
    tick();
}

void FrameClock::timerCallback()
{
    if (ridesVerticalBlank())
        return;
    if (getTimerInterval() != timerMs)
        startTimer (timerMs);
    if (schedule.tickAt (nowMs()))
        advance();
}

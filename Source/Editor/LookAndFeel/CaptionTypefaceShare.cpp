/*
 * Keeps one holder count for the whole process: going from zero to one may swap the default look
 * and feel, and returning to zero undoes that swap. Calls in between only count, so each retain
 * needs its own release.
 */
#include "Editor/LookAndFeel/CaptionTypefaceShare.h"

#include "Editor/LookAndFeel/CustomLookAndFeel.h"

#include <memory>

namespace
{
struct ShareState
{
    int holders = 0;
    std::unique_ptr<CustomLookAndFeel> installed;
    // Weak, because the earlier default may be deleted meanwhile; release then passes null, which
    // makes the framework fall back to its built-in one.
    juce::WeakReference<juce::LookAndFeel> previous;
};

ShareState& state()
{
    static ShareState shared;
    return shared;
}
} // namespace

void CaptionTypefaceShare::retain()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto& s = state();

    if (s.holders++ > 0)
        return;

    auto& current = juce::LookAndFeel::getDefaultLookAndFeel();
    if (dynamic_cast<CustomLookAndFeel*> (&current) != nullptr)
        return; // a tool or another part of the program already made the choice

    s.previous = &current;
    s.installed = std::make_unique<CustomLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (s.installed.get());
    // Fonts looked up before keep their typeface in the cache: look them up again.
    juce::Typeface::clearTypefaceCache();
}

void CaptionTypefaceShare::release()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto& s = state();
    jassert (s.holders > 0);

    if (s.holders <= 0 || --s.holders > 0 || s.installed == nullptr)
        return;

    // A default that someone else set in the meantime stays in place.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == s.installed.get())
        juce::LookAndFeel::setDefaultLookAndFeel (s.previous.get());

    s.installed.reset();
    s.previous = nullptr;
    juce::Typeface::clearTypefaceCache();
}

int CaptionTypefaceShare::holders() noexcept { return state().holders; }

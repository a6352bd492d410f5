/*
 * Keeps three sizes in step: the host's window, this holder and the scaled editor inside it. A
 * change by the host enters through setHostSize() and resized(), a change by the editor through
 * childBoundsChanged(). The flags resizingSelf and resizingChild mark which side is being set, so
 * that neither change echoes back.
 */
#include "Clap/ClapEditorHolder.h"

#include <cmath>

ClapEditorHolder::ClapEditorHolder (juce::AudioProcessor& processor, std::function<bool (int, int)> request)
    : requestHostResize (std::move (request))
{
    setOpaque (true);
    editor.reset (processor.createEditorIfNeeded());

    if (editor == nullptr)
        return;

    addAndMakeVisible (*editor);
    editor->setTopLeftPosition (0, 0);

    // Stops resized() from sizing the editor while the holder takes the editor's size.
    const juce::ScopedValueSetter<bool> guard (resizingSelf, true);
    setBounds (getEditorArea());
}

ClapEditorHolder::~ClapEditorHolder()
{
    if (editor != nullptr)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        // The processor must drop its pointer while the editor still exists; the unique_ptr
        // deletes it afterwards.
        editor->processor.editorBeingDeleted (editor.get());
    }
}

juce::Rectangle<int> ClapEditorHolder::getEditorArea() const
{
    if (editor == nullptr)
        return {};

    // Applies the editor's scale and rounds outwards: 1001 units at 1.5 are 1501.5 pixels and give
    // 1502.
    return getLocalArea (editor.get(), editor->getLocalBounds().toFloat()).getSmallestIntegerContainer().withPosition (0, 0);
}

void ClapEditorHolder::setHostScale (float scale)
{
    if (editor == nullptr || ! std::isfinite (scale) || scale <= 0.0f)
        return;

    hostScale = scale;

    {
        const juce::ScopedValueSetter<bool> guard (resizingChild, true);
        editor->setScaleFactor (scale);
    }

    const juce::ScopedValueSetter<bool> guard (resizingSelf, true);
    setBounds (getEditorArea());
}

bool ClapEditorHolder::isEditorResizable() const { return editor != nullptr && editor->isResizable(); }

bool ClapEditorHolder::adjustSize (int& width, int& height) const
{
    if (editor == nullptr)
        return false;

    if (! editor->isResizable())
    {
        const auto area = getEditorArea();
        width = area.getWidth();
        height = area.getHeight();
        return false;
    }

    // Work in the editor's own units, keep the design canvas's proportions, then honour the
    // editor's limits.
    const auto scale = (double)hostScale;
    auto w = juce::jmax (1.0, width / scale);
    auto h = juce::jmax (1.0, height / scale);
    const auto ratio = (double)aspectWidth / (double)aspectHeight;

    // Shrinks the side that is too long: at scale 1 a wish of 1120 x 1000 becomes 1120 x 680.
    if (w / h > ratio)
        w = h * ratio;
    else
        h = w / ratio;

    if (const auto* constrainer = editor->getConstrainer())
    {
        // Turns the height limit into a width, so one clamp covers both: a minimum height of 340
        // means a width of at least 560.
        const auto minW =
            (double)juce::jmax (constrainer->getMinimumWidth(), juce::roundToInt (constrainer->getMinimumHeight() * ratio));
        const auto maxW =
            (double)juce::jmin (constrainer->getMaximumWidth(), juce::roundToInt (constrainer->getMaximumHeight() * ratio));

        // Limits that contradict each other at this ratio are ignored, as jlimit needs an ordered
        // range.
        if (minW <= maxW)
        {
            w = juce::jlimit (minW, maxW, w);
            h = w / ratio;
        }
    }

    width = juce::jmax (1, juce::roundToInt (w * scale));
    height = juce::jmax (1, juce::roundToInt (h * scale));
    return true;
}

bool ClapEditorHolder::setHostSize (int width, int height)
{
    if (editor == nullptr || width <= 0 || height <= 0)
        return false;

    // A fixed editor accepts only the size it already has.
    if (! editor->isResizable())
        return getEditorArea().getWidth() == width && getEditorArea().getHeight() == height;

    setSize (width, height);
    return true;
}

void ClapEditorHolder::paint (juce::Graphics& g) { g.fillAll (juce::Colours::black); }

void ClapEditorHolder::resized()
{
    if (editor == nullptr || resizingSelf)
        return;

    const juce::ScopedValueSetter<bool> guard (resizingChild, true);
    // Converts pixels back to editor units: 1680 x 1020 at 1.5 gives 1120 x 680.
    editor->setBounds (editor->getLocalArea (this, getLocalBounds()).withPosition (0, 0));
}

void ClapEditorHolder::childBoundsChanged (juce::Component*)
{
    if (editor == nullptr || resizingChild)
        return;

    // The editor resized itself (its corner resizer, or code): ask the host to follow.
    const auto area = getEditorArea();

    if (area.getWidth() == getWidth() && area.getHeight() == getHeight())
        return;

    // Without a callback the holder simply follows the editor; if the host refuses, it keeps its
    // size.
    if (requestHostResize == nullptr || requestHostResize (area.getWidth(), area.getHeight()))
    {
        const juce::ScopedValueSetter<bool> guard (resizingSelf, true);
        setSize (area.getWidth(), area.getHeight());
    }
}

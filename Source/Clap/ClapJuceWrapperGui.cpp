/*
 * Answers the host's gui calls by creating, sizing, parenting, showing and destroying one
 * ClapEditorHolder around the processor's editor. createGui() has to succeed first: the size,
 * resize, parent and show calls return false while editorHolder is null, whereas setGuiScale()
 * also works earlier and stores the scale for the next holder. Sizes travel both ways, from the
 * host through adjustGuiSize() and setGuiSize(), and from the holder through a callback that ends
 * in the host's request_resize.
 */
#include "Clap/ClapJuceWrapper.h"

#include "Clap/ClapEditorHolder.h"

#include <cmath>

//==============================================================================
const char* ClapJuceWrapper::platformWindowApi() noexcept
{
#if JUCE_WINDOWS
    return CLAP_WINDOW_API_WIN32;
#elif JUCE_LINUX || JUCE_BSD
    return CLAP_WINDOW_API_X11;
#else
    return nullptr;
#endif
}

bool ClapJuceWrapper::isGuiApiSupported (const char* api, bool isFloating) const
{
    // Embedded only; and on Linux only when the editor can live on the host's main thread.
    return ! isFloating && isSameString (api, platformWindowApi()) && processor->hasEditor() && eventLoop.runsOnHostThread();
}

bool ClapJuceWrapper::createGui (const char* api, bool isFloating)
{
    hostLog.checkMainThread ("gui.create()");

    if (editorHolder != nullptr)
    {
        hostLog.reportMisuse ("gui.create() called while a gui exists");
        return false;
    }

    if (! isGuiApiSupported (api, isFloating))
        return false;

    // The callback captures this, so the holder must not outlive the wrapper. It returns false
    // when the host has no gui extension or leaves request_resize null.
    editorHolder = std::make_unique<ClapEditorHolder> (*processor, [this] (int width, int height) {
        return hostGui != nullptr && hostGui->request_resize != nullptr
               && hostGui->request_resize (&host, (uint32_t)width, (uint32_t)height);
    });

    // The processor may claim an editor and the holder still end up without one. Dropping the
    // holder lets a later createGui() pass the check for an existing gui.
    if (! editorHolder->hasEditor())
    {
        editorHolder.reset();
        return false;
    }

    editorHolder->setHostScale ((float)guiScale);
    return true;
}

void ClapJuceWrapper::destroyGui()
{
    hostLog.checkMainThread ("gui.destroy()");
    editorHolder.reset();
}

bool ClapJuceWrapper::setGuiScale (double scale)
{
    if (! std::isfinite (scale) || scale <= 0.0)
        return false;

    // Kept even without a gui, because createGui() passes it to the next holder; destroyGui() does
    // not reset it.
    guiScale = scale;

    if (editorHolder != nullptr)
        editorHolder->setHostScale ((float)scale);

    return true;
}

bool ClapJuceWrapper::getGuiSize (uint32_t& width, uint32_t& height) const
{
    if (editorHolder == nullptr)
        return false;

    const auto area = editorHolder->getEditorArea();
    width = (uint32_t)area.getWidth();
    height = (uint32_t)area.getHeight();
    return true;
}

bool ClapJuceWrapper::canGuiResize() const { return editorHolder != nullptr && editorHolder->isEditorResizable(); }

bool ClapJuceWrapper::getGuiResizeHints (clap_gui_resize_hints& hints) const
{
    if (editorHolder == nullptr)
        return false;

    const auto resizable = editorHolder->isEditorResizable();
    hints.can_resize_horizontally = resizable;
    hints.can_resize_vertically = resizable;
    hints.preserve_aspect_ratio = true;
    hints.aspect_ratio_width = (uint32_t)ClapEditorHolder::aspectWidth;
    hints.aspect_ratio_height = (uint32_t)ClapEditorHolder::aspectHeight;
    return true;
}

bool ClapJuceWrapper::adjustGuiSize (uint32_t& width, uint32_t& height) const
{
    if (editorHolder == nullptr)
        return false;

    // Capping before the cast keeps a huge request from becoming a negative int: 4294967295 turns
    // into 65536 instead of -1.
    auto w = (int)juce::jmin (width, (uint32_t)1u << 16);
    auto h = (int)juce::jmin (height, (uint32_t)1u << 16);
    const auto adjusted = editorHolder->adjustSize (w, h);
    width = (uint32_t)w;
    height = (uint32_t)h;
    return adjusted;
}

bool ClapJuceWrapper::setGuiSize (uint32_t width, uint32_t height)
{
    // An oversized request is refused here, while adjustGuiSize() caps it; 65536 itself still
    // passes both.
    if (editorHolder == nullptr || width > (1u << 16) || height > (1u << 16))
        return false;

    return editorHolder->setHostSize ((int)width, (int)height);
}

bool ClapJuceWrapper::setGuiParent (const clap_window& window)
{
    hostLog.checkMainThread ("gui.set_parent()");

    if (editorHolder == nullptr || ! isSameString (window.api, platformWindowApi()))
        return false;

#if JUCE_WINDOWS
    void* const parent = window.win32;
#elif JUCE_LINUX || JUCE_BSD
    void* const parent = reinterpret_cast<void*> ((uintptr_t)window.x11);
#else
    void* const parent = nullptr;
#endif

    // A null window handle, or an X11 window id of 0, is refused before the holder is attached to
    // it.
    if (parent == nullptr)
        return false;

    editorHolder->addToDesktop (0, parent);
    return true;
}

bool ClapJuceWrapper::showGui (bool shouldBeVisible)
{
    if (editorHolder == nullptr)
        return false;

    editorHolder->setVisible (shouldBeVisible);
    return true;
}

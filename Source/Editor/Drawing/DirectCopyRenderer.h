#pragma once

#include <juce_graphics/juce_graphics.h>

// The framework's software renderer, which can also copy an opaque picture that lands on whole
// pixels of its target straight into it. The framework draws any image through an edge table of
// the clip and a loop that blends (or converts) pixel by pixel: for a window that shows an
// animated picture, about fourteen instructions a pixel, a tenth of the editor's work per frame.
// Here rows are copied, with memcpy where both hold four bytes a pixel. The pixels come out as
// the framework's own drawing of the image gives them.
class DirectCopyRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    // Draws `opaque` through `transform`, as drawImage would, if every one of its pixels is
    // opaque (RGB, or ARGB whose alphas are all 255: the caller knows), the transform moves it by
    // whole pixels of the target, the current opacity is full and the clip is a list of
    // rectangles. Otherwise returns false and draws nothing.
    bool copyOpaque (const juce::Image& opaque, const juce::AffineTransform& transform);
};

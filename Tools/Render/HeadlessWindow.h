#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A top-level window without a display: what it holds shows (components tick and draw as in a real
// window), and every repaint they ask for is gathered, as a platform window's repaint manager
// gathers them until its next paint. For benchmarks and tests that need a showing component
// without an X server.
class HeadlessWindow final : public juce::Component
{
public:
    HeadlessWindow() = default;
    ~HeadlessWindow() override { removeFromDesktop(); }

    // Where repaints were asked for since it was last cleared, in this component's coordinates.
    juce::RectangleList<int>& dirty() { return static_cast<Peer*> (getPeer())->dirty; }

    juce::ComponentPeer* createNewPeer (int windowStyle, void*) override { return new Peer (*this, windowStyle); }

private:
    class Peer final : public juce::ComponentPeer
    {
    public:
        Peer (juce::Component& c, int windowStyle) : juce::ComponentPeer (c, windowStyle) {}
        using juce::ComponentPeer::globalToLocal;
        using juce::ComponentPeer::localToGlobal;

        juce::RectangleList<int> dirty;

        void repaint (const juce::Rectangle<int>& area) override
        {
            dirty.add (area.getIntersection (bounds.withZeroOrigin()));
        }
        void performAnyPendingRepaintsNow() override {}
        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
        juce::Rectangle<int> getBounds() const override { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
        void setMinimised (bool) override {}
        bool isMinimised() const override { return false; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return false; }
        void toFront (bool) override {}
        void toBehind (juce::ComponentPeer*) override {}
        bool isFocused() const override { return false; }
        void grabFocus() override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

    private:
        juce::Rectangle<int> bounds;
    };
};

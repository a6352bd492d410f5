#pragma once

// The framework looks every font up through the default look and feel, not the one a component
// draws with, so the editor's pinned typeface (see CustomLookAndFeel) holds only while a
// CustomLookAndFeel is the default. Each open editor takes a share: the first one installs a
// CustomLookAndFeel as the default unless one already is, and the last one puts the earlier
// default back, so no editor leaves a dangling default behind for other instances in the same
// host.
//
// On the message thread, or on a thread that holds the message manager's lock: the framework's
// VST3 client on Linux makes and deletes editors on the host's thread under that lock, while the
// plug-in's own message thread is another.
class CaptionTypefaceShare
{
public:
    static void retain();
    static void release();

    // Open shares, for tests.
    static int holders() noexcept;

    CaptionTypefaceShare() = delete;
};

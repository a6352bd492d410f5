#pragma once

#include <memory>
#include <string>
#include <vector>

// Input as the X server delivers it: the XTest extension moves the pointer and presses buttons and
// keys, so every event reaches the window under the pointer (or the focused one) exactly as a
// person's would, through the X server and whichever toolkit owns that window. Also lists the
// windows a process shows. Kept free of the framework's headers: Xlib's macros clash with them.
class XInputDriver
{
public:
    // Connects to $DISPLAY; throws std::runtime_error without a display or the XTest extension.
    XInputDriver();
    ~XInputDriver();

    XInputDriver (const XInputDriver&) = delete;
    XInputDriver& operator= (const XInputDriver&) = delete;

    struct Bounds
    {
        int x = 0, y = 0, width = 0, height = 0;
    };

    struct Window
    {
        unsigned long id = 0;
        std::string title;
        Bounds bounds;      // in root (screen) pixels
        bool popup = false; // override-redirect: a menu or tooltip, not managed by the window manager
    };

    void moveTo (int x, int y);
    // Buttons as X numbers them: 1 left, 2 middle, 3 right, 4/5 wheel up/down, 6/7 wheel left/right.
    void press (int button);
    void release (int button);

    // A key by its X key symbol name ("Return", "Left", "a"), with modifiers held around it.
    void key (const std::string& keysymName, bool shift = false, bool control = false);
    // Holds a key down (true) or lets it go (false), for modifiers held around a click.
    void hold (const std::string& keysymName, bool down);
    // Types printable ASCII characters one by one (others are skipped).
    void type (const std::string& text);

    // Waits until the server has processed every request sent so far.
    void sync();

    // The viewable top-level windows that process `pid` shows, bottom of the stack first.
    std::vector<Window> windowsOf (int pid);

    // The screen size.
    Bounds screen() const;

private:
    struct Connection;
    void keyByCode (unsigned int keycode, bool shift, bool control);

    std::unique_ptr<Connection> connection;
};

/*
 * Sends fake pointer, button and key events to the X server over a connection of its own, and
 * finds the windows on screen that belong to a given process. Named keys and text are first
 * translated to keycodes through the keyboard mapping, and a symbol that no key produces is
 * dropped silently. The input calls flush their requests but do not wait for them, so a caller
 * that needs them processed has to call sync. The window search looks at the root's children and
 * one level below, matching each window's process id property.
 */
#include "XInputDriver.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>

// Keeps the Xlib types out of the header. It has no destructor, so the display has to be closed
// explicitly.
struct XInputDriver::Connection
{
    Display* display = nullptr;
    ::Window root = 0;
    Atom pidAtom = 0;
};

namespace
{
// Windows vanish between listing them and asking about them; the failed request is answered with
// an error that must not end the program (the default handler exits).
int ignoreErrors (Display*, XErrorEvent*) { return 0; }

// Reads one CARDINAL value, or gives -1 when the property is missing, has another type or is
// empty. No process has the id -1, so windowsOf passes over windows that do not name their owner.
long cardinalProperty (Display* display, ::Window window, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;

    if (XGetWindowProperty (display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data != nullptr)
    {
        // Xlib returns format 32 items as C longs even where a long has 64 bits, so the data is
        // read as unsigned long and not as a 32-bit type.
        if (format == 32 && count == 1)
            value = (long)*reinterpret_cast<unsigned long*> (data);
        XFree (data);
    }
    return value;
}

// The framework writes WM_NAME as UTF8_STRING, which XFetchName does not return.
std::string titleOf (Display* display, ::Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;

    // The length is in units of 32 bits: 256 reads at most 1024 bytes, and a longer title is cut
    // there.
    if (XGetWindowProperty (display, window, XA_WM_NAME, 0, 256, False, AnyPropertyType, &type, &format, &count, &after,
                            &data)
            == Success
        && data != nullptr)
    {
        if (format == 8)
            title.assign (reinterpret_cast<const char*> (data), count);
        XFree (data);
    }
    return title;
}
} // namespace

XInputDriver::XInputDriver() : connection (std::make_unique<Connection>())
{
    connection->display = XOpenDisplay (nullptr);
    if (connection->display == nullptr)
        throw std::runtime_error ("cannot open the X display (is DISPLAY set?)");

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (connection->display, &eventBase, &errorBase, &major, &minor))
    {
        // The destructor does not run when the constructor throws, so the display is closed here
        // by hand.
        XCloseDisplay (connection->display);
        throw std::runtime_error ("the X server has no XTest extension");
    }

    // The handler applies to the whole process, so it also covers errors on other Xlib
    // connections, not only on this one.
    XSetErrorHandler (ignoreErrors);
    connection->root = DefaultRootWindow (connection->display);
    connection->pidAtom = XInternAtom (connection->display, "_NET_WM_PID", False);
}

XInputDriver::~XInputDriver() { XCloseDisplay (connection->display); }

void XInputDriver::moveTo (int x, int y)
{
    // -1 means the screen the pointer is on. The last argument of the XTest calls is a delay in
    // milliseconds, and CurrentTime is 0, so the event happens at once.
    XTestFakeMotionEvent (connection->display, -1, x, y, CurrentTime);
    XFlush (connection->display);
}

void XInputDriver::press (int button)
{
    XTestFakeButtonEvent (connection->display, (unsigned int)button, True, CurrentTime);
    XFlush (connection->display);
}

void XInputDriver::release (int button)
{
    XTestFakeButtonEvent (connection->display, (unsigned int)button, False, CurrentTime);
    XFlush (connection->display);
}

void XInputDriver::keyByCode (unsigned int keycode, bool shift, bool control)
{
    auto* display = connection->display;
    const auto shiftCode = XKeysymToKeycode (display, XK_Shift_L);
    const auto controlCode = XKeysymToKeycode (display, XK_Control_L);

    // Modifiers go down before the key and come up after it in reverse order, so the key's press
    // and release both fall inside them.
    if (control)
        XTestFakeKeyEvent (display, controlCode, True, CurrentTime);
    if (shift)
        XTestFakeKeyEvent (display, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent (display, keycode, True, CurrentTime);
    XTestFakeKeyEvent (display, keycode, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent (display, shiftCode, False, CurrentTime);
    if (control)
        XTestFakeKeyEvent (display, controlCode, False, CurrentTime);
    XFlush (display);
}

void XInputDriver::key (const std::string& keysymName, bool shift, bool control)
{
    const auto keysym = XStringToKeysym (keysymName.c_str());
    if (keysym == NoSymbol)
        throw std::runtime_error ("unknown key " + keysymName);

    const auto keycode = XKeysymToKeycode (connection->display, keysym);
    // A name X does not know throws above, but a known symbol missing from the current keyboard
    // layout is just skipped.
    if (keycode != 0)
        keyByCode (keycode, shift, control);
}

void XInputDriver::hold (const std::string& keysymName, bool down)
{
    const auto keycode = XKeysymToKeycode (connection->display, XStringToKeysym (keysymName.c_str()));
    if (keycode != 0)
        XTestFakeKeyEvent (connection->display, keycode, down ? True : False, CurrentTime);
    XFlush (connection->display);
}

void XInputDriver::type (const std::string& text)
{
    for (const auto c : text)
    {
        // This also drops every byte of a multi-byte UTF-8 character, whether char is signed or
        // not.
        if (c < 0x20 || c > 0x7e)
            continue;

        // Latin-1 key symbols equal their character codes.
        const auto keysym = (KeySym)(unsigned char)c;
        const auto keycode = XKeysymToKeycode (connection->display, keysym);
        if (keycode == 0)
            continue;

        // The symbol sits on the shifted level when the key's plain level is another one.
        const auto plain = XkbKeycodeToKeysym (connection->display, keycode, 0, 0);
        // For "A" the key's plain symbol is "a", which differs, so Shift is held; for "a" they
        // match and it is not.
        keyByCode (keycode, plain != keysym, false);
    }
}

// False keeps events already queued on this connection instead of discarding them.
void XInputDriver::sync() { XSync (connection->display, False); }

XInputDriver::Bounds XInputDriver::screen() const
{
    auto* display = connection->display;
    const auto number = DefaultScreen (display);
    return { 0, 0, DisplayWidth (display, number), DisplayHeight (display, number) };
}

std::vector<XInputDriver::Window> XInputDriver::windowsOf (int pid)
{
    auto* display = connection->display;
    std::vector<Window> found;

    // Adds the window if it is viewable and carries the wanted process id; the result tells the
    // loop below whether it still has to look inside.
    const auto consider = [&] (::Window window) {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
            return false;
        if (cardinalProperty (display, window, connection->pidAtom) != pid)
            return false;

        int x = 0, y = 0;
        ::Window child = 0;
        // The attributes give a position relative to the parent, which may be a frame, so the
        // window's origin is translated to root coordinates.
        XTranslateCoordinates (display, window, connection->root, 0, 0, &x, &y, &child);
        found.push_back ({ window,
                           titleOf (display, window),
                           { x, y, attributes.width, attributes.height },
                           attributes.override_redirect != 0 });
        return true;
    };

    // Clients sit either on the root (override-redirect windows) or inside the window manager's frame.
    ::Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, connection->root, &rootReturn, &parent, &children, &count) == 0)
        return found;

    for (unsigned int i = 0; i < count; ++i)
    {
        // A window that matched is not searched further, so its own child windows are not listed
        // as well.
        if (consider (children[i]))
            continue;

        XWindowAttributes frame {};
        if (XGetWindowAttributes (display, children[i], &frame) == 0 || frame.map_state != IsViewable)
            continue;

        ::Window* inner = nullptr;
        unsigned int innerCount = 0;
        if (XQueryTree (display, children[i], &rootReturn, &parent, &inner, &innerCount) != 0)
        {
            for (unsigned int j = 0; j < innerCount; ++j)
                consider (inner[j]);
            if (inner != nullptr)
                XFree (inner);
        }
    }

    if (children != nullptr)
        XFree (children);
    return found;
}

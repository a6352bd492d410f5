#pragma once

#if defined(__linux__)
    #include <dlfcn.h>
#endif

// Keeps the X library mapped until the process ends; call it before the framework starts. The
// framework loads libX11 at run time and unloads it at shutdown, but the library's resource
// manager keeps tables that are never freed (the quarks made by the first XGetDefault, which
// libXcursor calls when the framework makes a mouse cursor) and that only the library's own data
// points to. Once the library is unloaded, LeakSanitizer finds them unreachable and reports them
// as leaks of an unknown module, with no stack. Mapped, they stay reachable, and a real leak in
// the library would still be reported, with its stack.
inline void pinXLibrary()
{
#if defined(__linux__)
    // No handle to keep: RTLD_NODELETE holds the library even after the framework's dlclose.
    dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NODELETE);
#endif
}

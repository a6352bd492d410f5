#pragma once

// Small pieces shared by the Windows test hosts: check reporting, loading a module, and the
// Windows facts the hosts look at (roaming application data, version resources).

#ifndef NOMINMAX
    #define NOMINMAX
#endif
#include <shlobj.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace host
{
// Counts and prints failed checks; the host's exit code is the verdict.
class Checks
{
public:
    bool expect (bool condition, const std::string& what)
    {
        ++count;
        if (! condition)
        {
            ++failures;
            std::printf ("FAILED: %s\n", what.c_str());
            std::fflush (stdout);
        }
        return condition;
    }

    template <typename A, typename B>
    bool expectEqual (const A& actual, const B& expected, const std::string& what)
    {
        if (actual == expected)
            return expect (true, what);

        return expect (false, what + " (got " + describe (actual) + ", expected " + describe (expected) + ")");
    }

    void section (const char* name)
    {
        std::printf ("-- %s\n", name);
        std::fflush (stdout);
    }

    int finish (const char* hostName) const
    {
        std::printf ("%s: %d checks, %d failed\n", hostName, count, failures);
        return failures == 0 ? 0 : 1;
    }

    int failed() const { return failures; }

private:
    static std::string describe (const std::string& s) { return "\"" + s + "\""; }
    static std::string describe (const char* s) { return describe (std::string (s != nullptr ? s : "(null)")); }
    template <typename T>
    static std::string describe (const T& value)
    {
        return std::to_string (value);
    }

    int count = 0, failures = 0;
};

// A DLL held for the lifetime of the object.
class Module
{
public:
    explicit Module (const std::filesystem::path& file) : handle (LoadLibraryW (file.wstring().c_str())) {}

    ~Module()
    {
        if (handle != nullptr)
            FreeLibrary (handle);
    }

    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    bool isLoaded() const { return handle != nullptr; }

    template <typename Function>
    Function symbol (const char* name) const
    {
        if (handle == nullptr)
            return nullptr;

        return reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress (handle, name)));
    }

private:
    HMODULE handle;
};

inline std::filesystem::path roamingAppData()
{
    wchar_t path[MAX_PATH] {};
    if (SHGetFolderPathW (nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return {};
    return std::filesystem::path (path);
}

inline std::string utf8 (const std::wstring& text)
{
    if (text.empty())
        return {};
    const auto size = WideCharToMultiByte (CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string result ((size_t)size, '\0');
    WideCharToMultiByte (CP_UTF8, 0, text.data(), (int)text.size(), result.data(), size, nullptr, nullptr);
    return result;
}

// Whether a module carries an application manifest as resource 2, the DLL manifest's identifier.
inline bool hasModuleManifest (const std::filesystem::path& file)
{
    const auto image =
        LoadLibraryExW (file.wstring().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (image == nullptr)
        return false;

    const auto found = FindResourceW (image, MAKEINTRESOURCEW (2), MAKEINTRESOURCEW (24)) != nullptr;
    FreeLibrary (image);
    return found;
}

// The version resource of a module, if it carries one.
struct VersionResource
{
    bool present = false;
    VS_FIXEDFILEINFO fixed {};
    WORD language = 0, codePage = 0;
    std::vector<BYTE> block;

    explicit VersionResource (const std::filesystem::path& file)
    {
        DWORD ignored = 0;
        const auto size = GetFileVersionInfoSizeW (file.wstring().c_str(), &ignored);
        if (size == 0)
            return;

        block.resize (size);
        if (! GetFileVersionInfoW (file.wstring().c_str(), 0, size, block.data()))
            return;

        void* data = nullptr;
        UINT length = 0;
        if (VerQueryValueW (block.data(), L"\\", &data, &length) && length >= sizeof (VS_FIXEDFILEINFO))
            fixed = *static_cast<VS_FIXEDFILEINFO*> (data);

        if (VerQueryValueW (block.data(), L"\\VarFileInfo\\Translation", &data, &length) && length >= 4)
        {
            language = static_cast<WORD*> (data)[0];
            codePage = static_cast<WORD*> (data)[1];
        }

        present = true;
    }

    std::string string (const wchar_t* name) const
    {
        wchar_t query[128];
        swprintf (query, 128, L"\\StringFileInfo\\%04X%04X\\%ls", language, codePage, name);

        void* data = nullptr;
        UINT length = 0;
        if (! present || ! VerQueryValueW (const_cast<BYTE*> (block.data()), query, &data, &length) || length == 0)
            return {};

        return utf8 (std::wstring (static_cast<const wchar_t*> (data)));
    }
};

//==============================================================================
// Runs this thread's Win32 message loop for a while: the plug-in's windows, timers and repaints
// are served by the host's loop on Windows.
inline void pumpMessages (int milliseconds = 400)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    while (std::chrono::steady_clock::now() < end)
    {
        MSG message {};
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

// The window a host gives the plug-in to embed its view in: a borderless top-level window at the
// screen's top left, so what the screen shows of it is exactly its client area.
class HostWindow
{
public:
    static constexpr const wchar_t* title = L"Nimbara test host window";

    explicit HostWindow (int width = 1120, int height = 680)
    {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.lpszClassName = L"NimbaraTestHostWindow";
        windowClass.hbrBackground = static_cast<HBRUSH> (GetStockObject (WHITE_BRUSH));
        RegisterClassW (&windowClass); // fails harmlessly when already registered

        handle = CreateWindowExW (WS_EX_TOPMOST, windowClass.lpszClassName, title, WS_POPUP | WS_CLIPCHILDREN, 0, 0, width,
                                  height, nullptr, nullptr, windowClass.hInstance, nullptr);
        if (handle != nullptr)
        {
            ShowWindow (handle, SW_SHOWNORMAL);
            UpdateWindow (handle);
        }
    }

    ~HostWindow()
    {
        if (handle != nullptr)
            DestroyWindow (handle);
    }

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    // Null when the system cannot show windows (Wine without a display).
    HWND get() const noexcept { return handle; }

    void setSize (int width, int height) const
    {
        SetWindowPos (handle, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }

    // Repaints the window and the plug-in's inside it now, as a host does after resizing. Needed
    // under Wine 8: its DXGI WaitForVBlank is a stub, and the framework's windows pass their own
    // repaint requests on to the system only on a vertical blank, so a window shrunk by the host
    // (which the system does not invalidate) would keep showing the old picture.
    void redraw() const
    {
        RedrawWindow (handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }

    std::vector<HWND> children() const
    {
        std::vector<HWND> found;
        EnumChildWindows (
            handle,
            [] (HWND child, LPARAM list) {
                reinterpret_cast<std::vector<HWND>*> (list)->push_back (child);
                return TRUE;
            },
            reinterpret_cast<LPARAM> (&found));
        return found;
    }

private:
    HWND handle = nullptr;
};

// Top-level windows of this thread, visible or not: the ones a closed editor must not leave behind.
inline int countThreadWindows()
{
    int count = 0;
    EnumThreadWindows (
        GetCurrentThreadId(),
        [] (HWND, LPARAM counter) {
            ++*reinterpret_cast<int*> (counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM> (&count));
    return count;
}

// What the screen shows of a window: its pixels, read back from the screen's device context (under
// Wine, from the X server).
struct ScreenPicture
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB

    explicit ScreenPicture (HWND window)
    {
        RECT area {};
        if (! GetWindowRect (window, &area))
            return;

        const auto w = area.right - area.left, h = area.bottom - area.top;
        auto* screen = GetDC (nullptr);
        auto* memory = CreateCompatibleDC (screen);

        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h; // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        auto* bitmap = CreateDIBSection (screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);

        if (bitmap != nullptr && bits != nullptr)
        {
            auto* previous = SelectObject (memory, bitmap);
            if (BitBlt (memory, 0, 0, w, h, screen, area.left, area.top, SRCCOPY))
            {
                GdiFlush();
                width = w;
                height = h;
                const auto* source = static_cast<const uint32_t*> (bits);
                pixels.assign (source, source + (size_t)w * (size_t)h);
                for (auto& p : pixels)
                    p &= 0xffffffu;
            }
            SelectObject (memory, previous);
        }

        if (bitmap != nullptr)
            DeleteObject (bitmap);
        DeleteDC (memory);
        ReleaseDC (nullptr, screen);
    }

    uint32_t at (int x, int y) const { return pixels[(size_t)(y * width + x)]; }
    static int brightness (uint32_t p) { return (int)((p >> 16) & 0xff) + (int)((p >> 8) & 0xff) + (int)(p & 0xff); }

    // The first and last column of row y brighter than the background: the outlines of the cards
    // at the canvas's left and right edges.
    std::pair<int, int> cardEdges (int y) const
    {
        int left = -1, right = -1;
        for (int x = 0; x < width && left < 0; ++x)
            if (brightness (at (x, y)) > 105)
                left = x;
        for (int x = width - 1; x >= 0 && right < 0; --x)
            if (brightness (at (x, y)) > 105)
                right = x;
        return { left, right };
    }

    // The window's four corners show the background: dark blue-grey, never black nor the host
    // window's white (the bottom right is the corner resizer's, so that probe stays above it).
    std::vector<std::pair<int, int>> cornersOutsideTheBackground() const
    {
        std::vector<std::pair<int, int>> wrong;
        for (const auto& corner :
             { std::pair<int, int> (2, 2), { width - 3, 2 }, { 2, height - 3 }, { width - 3, height - 40 } })
        {
            const auto b = brightness (at (corner.first, corner.second));
            if (b <= 15 || b >= 110)
                wrong.push_back (corner);
        }
        return wrong;
    }

    // A binary PPM, so reviewers can look at what the screen showed.
    void save (const std::filesystem::path& path) const
    {
        std::FILE* file = _wfopen (path.wstring().c_str(), L"wb");
        if (file == nullptr)
            return;
        std::fprintf (file, "P6\n%d %d\n255\n", width, height);
        for (const auto p : pixels)
        {
            const unsigned char rgb[] = { (unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p };
            std::fwrite (rgb, 1, 3, file);
        }
        std::fclose (file);
    }
};

// With NIMBARA_SCREENSHOT_DIR set, lets a script take its own picture of the screen (under Wine,
// xwd on the X server) while the window shows a size: writes <name>.ready and waits for
// <name>.taken (at most ten seconds), and saves the host's own reading as <name>.ppm.
inline void offerScreenshot (const ScreenPicture& picture, const std::string& name)
{
    const auto* folder = std::getenv ("NIMBARA_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == 0)
        return;

    const std::filesystem::path dir (folder);
    picture.save (dir / (name + ".ppm"));
    if (std::FILE* ready = _wfopen ((dir / (name + ".ready")).wstring().c_str(), L"wb"))
    {
        std::fprintf (ready, "%d %d\n", picture.width, picture.height);
        std::fclose (ready);
    }

    for (int i = 0; i < 200 && ! std::filesystem::exists (dir / (name + ".taken")); ++i)
        pumpMessages (50);
}
} // namespace host

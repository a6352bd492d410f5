#pragma once

// Small pieces shared by the Windows test hosts: check reporting, loading a module, and the
// Windows facts the hosts look at (roaming application data, version resources).

#ifndef NOMINMAX
    #define NOMINMAX
#endif
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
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
} // namespace host

#include "ClapModule.h"

#if defined(_WIN32)
    #include <windows.h>
#else
    #include <dlfcn.h>
#endif

ClapModule::ClapModule (const std::string& path)
{
#if defined(_WIN32)
    handle = (void*)LoadLibraryA (path.c_str());

    if (handle == nullptr)
    {
        error = "LoadLibrary failed with error " + std::to_string (GetLastError());
        return;
    }

    entry = reinterpret_cast<const clap_plugin_entry*> (GetProcAddress ((HMODULE)handle, "clap_entry"));
#else
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        const auto* message = dlerror();
        error = message != nullptr ? message : "dlopen failed";
        return;
    }

    entry = static_cast<const clap_plugin_entry*> (dlsym (handle, "clap_entry"));
#endif

    if (entry == nullptr)
        error = "the module exports no clap_entry";
}

ClapModule::~ClapModule()
{
    if (handle == nullptr)
        return;

#if defined(_WIN32)
    FreeLibrary ((HMODULE)handle);
#else
    dlclose (handle);
#endif
}

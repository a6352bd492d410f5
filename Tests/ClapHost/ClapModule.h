#pragma once

#include "Clap/ClapAbi.h"

#include <string>

// A CLAP module opened from disk: the one place that knows dlopen (or LoadLibrary on Windows), so
// the rest of the test host is the same on both systems.
class ClapModule
{
public:
    explicit ClapModule (const std::string& path);
    ~ClapModule();

    ClapModule (const ClapModule&) = delete;
    ClapModule& operator= (const ClapModule&) = delete;

    bool isOpen() const noexcept { return handle != nullptr; }
    const std::string& getError() const noexcept { return error; }

    // The exported clap_entry, or null.
    const clap_plugin_entry* getEntry() const noexcept { return entry; }

private:
    void* handle = nullptr;
    const clap_plugin_entry* entry = nullptr;
    std::string error;
};

// Files of the test's program folder, and the library loaded by path as the engine loads it.
#pragma once

#include "CallCtrl.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace xrctest {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The files of `dir` whose names start with `start`, sorted.
inline std::vector<fs::path> FilesIn(const fs::path& dir, const std::string& start)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().filename().string().rfind(start, 0) == 0)
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The test's program folder (VELMOR_HOME).
inline fs::path Home()
{
    const char* home = std::getenv("VELMOR_HOME");
    return home && *home ? fs::path(home) : fs::temp_directory_path();
}

#ifdef XRC_LIBRARY_PATH
// The library and its three exports, found by name.
struct Library {
    void* handle = dlopen(XRC_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    PFN_IDllInit init = handle ? reinterpret_cast<PFN_IDllInit>(dlsym(handle, "IDllInit")) : nullptr;
    PFN_IGetCallCtrlObj get =
        handle ? reinterpret_cast<PFN_IGetCallCtrlObj>(dlsym(handle, "IGetCallCtrlObj")) : nullptr;
    PFN_IDllRelease release = handle ? reinterpret_cast<PFN_IDllRelease>(dlsym(handle, "IDllRelease")) : nullptr;

    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() { Unload(); }
    bool Ok() const { return init && get && release; }
    void Unload()
    {
        if (handle)
            dlclose(handle);
        handle = nullptr;
    }
};
#endif

} // namespace xrctest

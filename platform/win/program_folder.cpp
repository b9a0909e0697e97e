/*
 * Picks the data folder anew at each call: the environment's choice first, then the executable's
 * folder if writable, then a per-user folder that is created on demand.
 */
#include "win/program_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace vl {

namespace {

std::string WithSlash(std::string p)
{
    if (p.empty() || p.back() != '/')
        p.push_back('/');
    return p;
}

} // namespace

std::string ExecutableFolder()
{
    std::error_code ec;
    // The link names the running binary, so neither the working directory nor argv[0] matters.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    return WithSlash(exe.parent_path().string());
}

std::string ProgramFolder()
{
    // A variable that is set but empty counts as unset.
    if (const char* home = std::getenv("VELMOR_HOME"); home && *home)
        return WithSlash(home);
    std::string exeDir = ExecutableFolder();
    if (::access(exeDir.c_str(), W_OK) == 0)
        return exeDir;
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.local/share";
    else
        base = "/tmp";
    std::string dir = WithSlash(base) + "velmor/";
    std::error_code ec;
    // With `ec` a failure does not throw; the path is returned either way.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

} // namespace vl

// vlregsvr [-u] [-s] lib.so...
// Registers in-process COM servers the way regsvr32 does: loads each library and calls its
// DllRegisterServer (DllUnregisterServer with -u). -s prints nothing on success. The exit
// code is 0 only when every library succeeded.
#include "com/hresult.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace {

using EntryPoint = HRESULT (*)();

void Usage()
{
    std::fprintf(stderr, "usage: vlregsvr [-u] [-s] library...\n"
                         "  -u  unregister (call DllUnregisterServer)\n"
                         "  -s  silent: report failures only\n");
}

bool Process(const char* arg, bool unregister, bool silent)
{
    // The registry records the absolute path of the library, so resolve it first.
    char* resolved = ::realpath(arg, nullptr);
    if (!resolved) {
        std::fprintf(stderr, "vlregsvr: %s: %s\n", arg, std::strerror(errno));
        return false;
    }
    std::string path = resolved;
    std::free(resolved);

    // The library stays loaded until the program ends: servers may leave threads or
    // handlers behind that still point into it.
    void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "vlregsvr: cannot load %s: %s\n", path.c_str(), ::dlerror());
        return false;
    }
    const char* entryName = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    ::dlerror();
    auto entry = reinterpret_cast<EntryPoint>(::dlsym(lib, entryName));
    if (!entry) {
        const char* err = ::dlerror();
        std::fprintf(stderr, "vlregsvr: %s has no %s%s%s\n", path.c_str(), entryName, err ? ": " : "",
                     err ? err : "");
        return false;
    }
    HRESULT hr = entry();
    if (FAILED(hr)) {
        std::fprintf(stderr, "vlregsvr: %s in %s failed: 0x%08X\n", entryName, path.c_str(), unsigned(hr));
        return false;
    }
    if (!silent)
        std::printf("%s %s\n", unregister ? "unregistered" : "registered", path.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bool unregister = false;
    bool silent = false;
    std::vector<const char*> libs;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (options && a == "--") {
            options = false;
        } else if (options && (a == "-u" || a == "/u")) {
            unregister = true;
        } else if (options && (a == "-s" || a == "/s")) {
            silent = true;
        } else if (options && a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "vlregsvr: unknown option %s\n", a.c_str());
            Usage();
            return 2;
        } else {
            libs.push_back(argv[i]);
        }
    }
    if (libs.empty()) {
        Usage();
        return 2;
    }
    bool allOk = true;
    for (const char* lib : libs)
        allOk = Process(lib, unregister, silent) && allOk;
    std::fflush(stdout);
    return allOk ? 0 : 1;
}

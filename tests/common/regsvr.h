// Registers or unregisters a COM server library in the test's own registry with vlregsvr.
#pragma once

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace vltest {

inline int RunRegsvr(std::vector<std::string> args)
{
    const char* bin = std::getenv("VELMOR_BIN_DIR");
    std::string exe = std::string(bin ? bin : ".") + "/vlregsvr";
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vltest

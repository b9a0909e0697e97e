/*
 * Starts, waits for, kills and probes processes through posix_spawn, waitpid and kill, and turns
 * errno values into Win32 last errors. A child stays a zombie until WaitProcess collects it, so
 * the wait is needed after TerminateProcess too. IsProcessAlive looks past such zombies by reading
 * their state.
 */
#include "win/process.h"

#include "win/codepage.h"
#include "win/kernel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace vl {

pid_t StartProcess(const std::vector<std::wstring>& argv)
{
    if (argv.empty() || argv[0].empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::vector<std::string> args;
    args.reserve(argv.size());
    for (const auto& a : argv)
        args.push_back(WideToUtf8(a));
    // These pointers lead into the strings of `args`, which must be complete before the first is
    // taken and must outlive the spawn call.
    std::vector<char*> raw;
    for (auto& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);

    pid_t pid = -1;
    int rc = args[0].find('/') == std::string::npos
        ? ::posix_spawnp(&pid, args[0].c_str(), nullptr, nullptr, raw.data(), environ)
        : ::posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, raw.data(), environ);
    // posix_spawn returns the error number itself; errno is not the place to look.
    if (rc != 0) {
        SetLastError(Win32ErrorFromErrno(rc));
        return -1;
    }
    return pid;
}

DWORD WaitProcess(pid_t pid, DWORD milliseconds, int* exitCode)
{
    // To waitpid and kill, 0 and negative numbers mean process groups or any child, so they are
    // turned away first.
    if (pid <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int status = 0;
        // INFINITE blocks here and never gets as far as the deadline check; any other wait polls.
        pid_t r = ::waitpid(pid, &status, milliseconds == INFINITE ? 0 : WNOHANG);
        if (r == pid) {
            // An exit with 3 gives 3; death by SIGKILL (9) gives 137.
            if (exitCode)
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return WAIT_OBJECT_0;
        }
        if (r < 0) {
            if (errno == EINTR)
                continue;
            SetLastError(errno == ECHILD ? ERROR_INVALID_HANDLE : Win32ErrorFromErrno(errno));
            return WAIT_FAILED;
        }
        auto now = std::chrono::steady_clock::now();
        // Checked after the poll, so a wait of 0 ms still collects a child that has already ended.
        if (now >= deadline)
            return WAIT_TIMEOUT;
        // Pauses grow 1, 2, 4, 8, 16, 20 ms, cut to the time left.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

bool TerminateProcess(pid_t pid)
{
    if (pid <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (::kill(pid, SIGKILL) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    return true;
}

bool IsProcessAlive(pid_t pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and only tests the pid; EPERM means the process exists under
    // another user.
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
    // A child that ended but is not reaped yet still answers kill(); its state says Z.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The program name in parentheses may itself hold ")" or spaces, so the last ")" counts: "12
    // (a) b) S" gives S.
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return true;
    char state = line[close + 2];
    return state != 'Z' && state != 'X';
}

} // namespace vl

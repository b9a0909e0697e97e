#include "win/debug.h"

#include "win/codepage.h"
#include "win/private_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool DebugOutputOn()
{
    const char* v = std::getenv("VELMOR_DEBUG");
    return v && *v;
}

void WriteToStderr(const std::string& text)
{
    // One write call, so that lines from several threads do not interleave.
    std::string line = text;
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
}

// --- crash handler: everything below runs inside a signal handler and keeps to
// async-signal-safe calls, with the path and tag prepared beforehand.

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

char g_dumpPath[4096];
char g_tag[256];
std::atomic<bool> g_crashing{false};

void WriteRaw(int fd, const char* s)
{
    size_t len = std::strlen(s);
    while (len > 0) {
        ssize_t n = ::write(fd, s, len);
        if (n <= 0)
            return;
        s += n;
        len -= static_cast<size_t>(n);
    }
}

void WriteNumber(int fd, unsigned long long value)
{
    char buf[24];
    char* p = buf + sizeof(buf);
    *--p = '\0';
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    WriteRaw(fd, p);
}

void WriteHex(int fd, uintptr_t value)
{
    char buf[2 + 2 * sizeof(uintptr_t) + 1];
    buf[0] = '0';
    buf[1] = 'x';
    for (size_t i = 0; i < 2 * sizeof(uintptr_t); ++i)
        buf[2 + i] = "0123456789abcdef"[(value >> (4 * (2 * sizeof(uintptr_t) - 1 - i))) & 0xF];
    buf[sizeof(buf) - 1] = '\0';
    WriteRaw(fd, buf);
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV (invalid memory access)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGFPE:
        return "SIGFPE (arithmetic error)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGABRT:
        return "SIGABRT (abort)";
    default:
        return "unknown signal";
    }
}

void OnFatalSignal(int sig, siginfo_t* info, void*)
{
    if (!g_crashing.exchange(true)) {
        // The dump shows what the process held: its owner alone reads it. It is always a new
        // file: a link planted in its place is removed, never written through.
        constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::open(g_dumpPath, kFlags, vl::kPrivateFileMode);
        if (fd < 0 && errno == EEXIST && ::unlink(g_dumpPath) == 0)
            fd = ::open(g_dumpPath, kFlags, vl::kPrivateFileMode);
        if (fd >= 0) {
            WriteRaw(fd, "Crash of ");
            WriteRaw(fd, g_tag);
            WriteRaw(fd, "\nSignal: ");
            WriteRaw(fd, SignalName(sig));
            WriteRaw(fd, " (");
            WriteNumber(fd, static_cast<unsigned>(sig));
            WriteRaw(fd, ")\n");
            // Only a fault the kernel raised has an address; raise() and abort() have none.
            if (info && info->si_code > 0 && sig != SIGABRT) {
                WriteRaw(fd, "Fault address: ");
                WriteHex(fd, reinterpret_cast<uintptr_t>(info->si_addr));
                WriteRaw(fd, "\n");
            }
            WriteRaw(fd, "Process: ");
            WriteNumber(fd, static_cast<unsigned long long>(::getpid()));
            WriteRaw(fd, "\nThread: ");
            WriteNumber(fd, static_cast<unsigned long long>(::syscall(SYS_gettid)));
            WriteRaw(fd, "\nTime (seconds since 1970, UTC): ");
            WriteNumber(fd, static_cast<unsigned long long>(::time(nullptr)));
            WriteRaw(fd, "\nBacktrace:\n");
            void* frames[64];
            int count = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
        }
    }
    // The handler was installed with SA_RESETHAND: the default action now ends the process.
    ::raise(sig);
}

} // namespace

void OutputDebugStringW(LPCWSTR lpOutputString)
{
    if (lpOutputString && DebugOutputOn())
        WriteToStderr(vl::WideToUtf8(lpOutputString));
}

void OutputDebugStringA(LPCSTR lpOutputString)
{
    if (lpOutputString && DebugOutputOn())
        WriteToStderr(lpOutputString);
}

namespace vl {

bool DebugOutputEnabled()
{
    return DebugOutputOn();
}

void InstallCrashHandler(const std::wstring& dumpPath, const std::string& tag)
{
    std::snprintf(g_dumpPath, sizeof(g_dumpPath), "%s", WideToUtf8(dumpPath).c_str());
    std::snprintf(g_tag, sizeof(g_tag), "%s", tag.c_str());

    // backtrace() loads its unwinder on first use, which allocates; do that now, not in
    // the handler.
    void* warmUp[2];
    ::backtrace(warmUp, 2);

    // A stack overflow leaves no stack to run the handler on; give this thread another.
    static char* altStack = nullptr;
    if (!altStack) {
        size_t size = 64 * 1024;
        altStack = static_cast<char*>(std::malloc(size));
        if (altStack) {
            stack_t ss {};
            ss.ss_sp = altStack;
            ss.ss_size = size;
            ::sigaltstack(&ss, nullptr);
        }
    }

    struct sigaction sa {};
    sa.sa_sigaction = OnFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (int sig : kFatalSignals)
        ::sigaction(sig, &sa, nullptr);
}

} // namespace vl

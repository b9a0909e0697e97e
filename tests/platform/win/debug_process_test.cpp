#include "common/file_mode.h"
#include "win/codepage.h"
#include "win/debug.h"
#include "win/files.h"
#include "win/kernel.h"
#include "win/process.h"
#include "win/program_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(OutputDebugString, WritesToStderrOnlyWhenAskedTo)
{
    unsetenv("VELMOR_DEBUG");
    testing::internal::CaptureStderr();
    OutputDebugStringW(L"quiet");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    setenv("VELMOR_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    OutputDebugString(L"日志 line");
    OutputDebugStringA("narrow\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\xE6\x97\xA5\xE5\xBF\x97 line\nnarrow\n");
    unsetenv("VELMOR_DEBUG");
}

TEST(CrashHandler, WritesADumpAndDiesOfTheSameSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    vltest::UsualUmask umask;
    struct Case {
        int sig;
        const char* name;
        void (*crash)();
        const char* alsoWritten;
    } cases[] = {
        {SIGSEGV, "SIGSEGV", [] {
             // Through a volatile pointer so the compiler neither warns nor removes the store.
             volatile uintptr_t address = 8;
             *reinterpret_cast<volatile int*>(address) = 1;
         },
         "Fault address: 0x0000000000000008\n"},
        {SIGFPE, "SIGFPE", [] { std::raise(SIGFPE); }, "Process: "},
        {SIGABRT, "SIGABRT", [] { std::abort(); }, "Process: "},
    };
    const std::string victim = vl::ProgramFolder() + "crash-victim.txt";
    for (const auto& c : cases) {
        const std::string dump = vl::ProgramFolder() + "crash-" + c.name + ".dmp";
        std::remove(dump.c_str());
        // A link planted where the dump goes is replaced, not written through; an old dump
        // (the second case's leftover of the first run) gives way too.
        std::ofstream(victim) << "keep";
        if (c.sig == SIGSEGV)
            std::filesystem::create_symlink(victim, dump);
        else
            std::ofstream(dump) << "old dump";
        EXPECT_EXIT(
            {
                vl::InstallCrashHandler(vl::Utf8ToWide(dump), "WinKernelTest");
                c.crash();
            },
            testing::KilledBySignal(c.sig), "")
            << c.name;
        std::string text = ReadAll(dump);
        EXPECT_NE(text.find("Crash of WinKernelTest"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("Signal: ") + c.name), std::string::npos) << text;
        EXPECT_NE(text.find("Backtrace:\n"), std::string::npos) << text;
        EXPECT_NE(text.find(c.alsoWritten), std::string::npos) << text;
        EXPECT_EQ(vltest::FileMode(dump), 0600u) << "a dump shows what the process held";
        EXPECT_FALSE(std::filesystem::is_symlink(dump)) << c.name;
        EXPECT_EQ(ReadAll(victim), "keep") << c.name;
    }
    std::remove(victim.c_str());
}

TEST(Process, StartsWithAnArgumentVectorAndReportsTheExitCode)
{
    // The argument reaches the child whole: no shell splits or interprets it.
    const std::wstring tricky = L"a b;$(exit 9)'\"";
    pid_t pid = vl::StartProcess({L"sh", L"-c", L"test \"$1\" = \"$2\" && exit 3", L"sh", tricky,
                                  L"a b;$(exit 9)'\""});
    ASSERT_GT(pid, 0);
    int code = -1;
    EXPECT_EQ(vl::WaitProcess(pid, 10000, &code), WAIT_OBJECT_0);
    EXPECT_EQ(code, 3);
    // Reaped: waiting again has nothing to wait for.
    EXPECT_EQ(vl::WaitProcess(pid, 0, &code), WAIT_FAILED);

    pid = vl::StartProcess({L"/bin/false"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(vl::WaitProcess(pid, INFINITE, &code), WAIT_OBJECT_0);
    EXPECT_EQ(code, 1);
}

TEST(Process, MissingProgramFails)
{
    SetLastError(0);
    EXPECT_EQ(vl::StartProcess({L"/nonexistent/velmor-no-such-program"}), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(vl::StartProcess({}), -1);
}

TEST(Process, WaitTimesOutThenTerminateEndsIt)
{
    pid_t pid = vl::StartProcess({L"sleep", L"30"});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(vl::IsProcessAlive(pid));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(vl::WaitProcess(pid, 50), WAIT_TIMEOUT);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(elapsed.count(), 48);
    EXPECT_LT(elapsed.count(), 250);

    EXPECT_TRUE(vl::TerminateProcess(pid));
    int code = 0;
    EXPECT_EQ(vl::WaitProcess(pid, 10000, &code), WAIT_OBJECT_0);
    EXPECT_EQ(code, 128 + SIGKILL);
    EXPECT_FALSE(vl::IsProcessAlive(pid));
}

TEST(Process, EndedButUnreapedChildIsNotAlive)
{
    pid_t pid = vl::StartProcess({L"true"});
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 400 && vl::IsProcessAlive(pid); ++i)
        Sleep(5);
    EXPECT_FALSE(vl::IsProcessAlive(pid));
    EXPECT_EQ(vl::WaitProcess(pid, 1000), WAIT_OBJECT_0);
}

// Run by NamedMutex.OtherProcessSeesTheName as a child of this program.
TEST(NamedMutexChild, ReportsWhetherTheNameExists)
{
    const char* name = std::getenv("VL_TEST_MUTEX_NAME");
    const char* expect = std::getenv("VL_TEST_MUTEX_EXPECT");
    if (!name || !expect)
        GTEST_SKIP() << "only run as a child process";
    HANDLE mutex = CreateMutexW(nullptr, TRUE, vl::Utf8ToWide(name).c_str());
    ASSERT_NE(mutex, nullptr);
    DWORD error = GetLastError();
    EXPECT_EQ(error, std::string(expect) == "exists" ? static_cast<DWORD>(ERROR_ALREADY_EXISTS)
                                                     : static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(mutex);
}

TEST(NamedMutex, OtherProcessSeesTheName)
{
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = oldRuntime ? oldRuntime : "";
    const std::string runtime = vl::ProgramFolder() + "runtime";
    vl::CreateDirectories(vl::Utf8ToWide(runtime));
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("VL_TEST_MUTEX_NAME", "0123456789ABCDEF0123456789ABCDEF", 1);

    auto runChild = [](const char* expect) {
        setenv("VL_TEST_MUTEX_EXPECT", expect, 1);
        wchar_t exe[4096];
        DWORD n = GetModuleFileNameW(nullptr, exe, 4096);
        pid_t pid = vl::StartProcess({std::wstring(exe, n), L"--gtest_filter=NamedMutexChild.*"});
        int code = -1;
        EXPECT_EQ(vl::WaitProcess(pid, 60000, &code), WAIT_OBJECT_0);
        return code;
    };

    HANDLE mutex = CreateMutexW(nullptr, TRUE, L"0123456789ABCDEF0123456789ABCDEF");
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(runChild("exists"), 0);
    CloseHandle(mutex);
    EXPECT_EQ(runChild("new"), 0);

    unsetenv("VL_TEST_MUTEX_EXPECT");
    unsetenv("VL_TEST_MUTEX_NAME");
    if (oldRuntime)
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

} // namespace

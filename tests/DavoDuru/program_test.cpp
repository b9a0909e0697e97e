// The real program as separate processes on the offscreen platform, each run in a sandbox of
// its own (program folder, runtime folder, configuration and home): one running copy, the
// registration switches, and the restart helper that waits for the single-instance lock.
#include "com/registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <deque>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const wchar_t kAppIdKey[] = L"AppID\\{9FD4BB6C-F678-40FB-909A-9E10AD1932F3}";

std::string BinDir()
{
    const char* bin = std::getenv("VELMOR_BIN_DIR");
    return bin ? bin : ".";
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A child we started, by pid; its standard output goes to a file.
struct Child {
    pid_t pid = -1;
    fs::path out;

    bool Alive() const { return pid > 0 && ::kill(pid, 0) == 0 && !Reaped(); }
    bool Reaped() const { return pid <= 0; }
    // Waits up to `ms` for it to end; its exit status, or -1 while it runs.
    int Wait(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (pid > 0) {
            int status = 0;
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    void End()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            Wait(5000);
        }
    }
};

class ProgramTest : public ::testing::Test {
protected:
    ProgramTest()
    {
        const char* home = std::getenv("VELMOR_HOME");
        fs::path base = home && *home ? home : fs::temp_directory_path();
        std::string tmpl = (base / "program.XXXXXX").string();
        m_box = mkdtemp(tmpl.data());
        for (const char* d : {"bin", "run", "config", "home"})
            fs::create_directories(m_box / d);
        ::chmod((m_box / "run").c_str(), 0700);
        // The program folder: velmor and its helper beside the libraries, as installed.
        m_program = m_box / "bin";
        m_env = {"VELMOR_HOME=" + m_program.string() + "/", "XDG_RUNTIME_DIR=" + (m_box / "run").string(),
                 "XDG_CONFIG_HOME=" + (m_box / "config").string(), "HOME=" + (m_box / "home").string(),
                 "QT_QPA_PLATFORM=offscreen"};
    }
    ~ProgramTest() override
    {
        for (Child& c : m_children)
            c.End();
    }

    // Starts a program of the build's bin folder in the sandbox; the test ends it if it still runs.
    Child& Start(const std::string& program, const std::vector<std::string>& args = {})
    {
        Child& child = m_children.emplace_back();
        child.out = m_box / (program + "-" + std::to_string(m_started++) + ".out");
        std::vector<std::string> argv = {BinDir() + "/" + program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            bool replaced = false;
            for (const std::string& mine : m_env)
                if (v.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0)
                    replaced = true;
            if (!replaced)
                env.push_back(v);
        }
        env.insert(env.end(), m_env.begin(), m_env.end());
        std::vector<char*> cenv;
        for (auto& e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, child.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, (child.out.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        if (posix_spawn(&child.pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data()) != 0)
            child.pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        return child;
    }
    // Today's daily log of the sandbox's program folder.
    std::string Log()
    {
        std::string all;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(m_program / "log", ec)) {
            const std::string name = e.path().filename().string();
            if (name.size() == 12 && name.compare(8, 4, ".log") == 0)
                all += ReadAll(e.path());
        }
        return all;
    }
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    bool WaitForLog(const std::string& part, size_t count, int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (Count(Log(), part) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    fs::path m_box, m_program;
    std::vector<std::string> m_env;
    std::deque<Child> m_children;
    int m_started = 0;
};

const char kReady[] = "对话框初始化完毕。";

TEST_F(ProgramTest, SecondStartLeavesOneProcessAndWritesNothing)
{
    Child& first = Start("velmor");
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(WaitForLog(kReady, 1, 60000)) << ReadAll(first.out.string() + ".err");
    const std::string before = Log();

    Child& second = Start("velmor");
    EXPECT_EQ(second.Wait(30000), 0) << "the second copy ends by itself";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(first.Alive());
    EXPECT_EQ(Log(), before) << "the second copy wrote to the log";
    EXPECT_EQ(Count(Log(), "启动程序"), 1u);
}

TEST_F(ProgramTest, RegistrationSwitchesWriteAndRemoveTheAppIdWithoutAWindow)
{
    using vl::reg::Hive;
    struct Case {
        const char* flag;
        bool registered;
    };
    const Case cases[] = {{"/RegServer", true}, {"-unregserver", false}, {"-Register", true}, {"/Unregister", false}};
    for (const Case& c : cases) {
        Child& run = Start("velmor", {c.flag});
        EXPECT_EQ(run.Wait(30000), 0) << c.flag;
        EXPECT_EQ(vl::reg::KeyExists(Hive::ClassesRoot, kAppIdKey), c.registered) << c.flag;
        if (c.registered) {
            EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, kAppIdKey).value_or(L""), L"Velmor");
            EXPECT_EQ(vl::reg::GetString(Hive::ClassesRoot, L"AppID\\Velmor.EXE", L"AppID").value_or(L""),
                      L"{9FD4BB6C-F678-40FB-909A-9E10AD1932F3}");
        } else {
            EXPECT_FALSE(vl::reg::KeyExists(Hive::ClassesRoot, L"AppID\\Velmor.EXE"));
        }
        EXPECT_EQ(Count(Log(), "启动程序"), 0u) << c.flag << ": nothing of the program ran";
    }
    // Embedded: no window and no start-up; it keeps running until ended.
    Child& embedded = Start("velmor", {"-Embedding"});
    EXPECT_EQ(embedded.Wait(1500), -1);
    EXPECT_EQ(Count(Log(), "启动程序"), 0u);
}

TEST_F(ProgramTest, RestartHelperStartsTheClientOnlyOnceTheLockIsFree)
{
    Child& first = Start("velmor");
    ASSERT_TRUE(WaitForLog(kReady, 1, 60000));

    Child& helper = Start("velmor-restart");
    // While the running copy holds the lock the helper only waits.
    EXPECT_EQ(helper.Wait(1500), -1);
    EXPECT_EQ(Count(Log(), "启动程序"), 1u);

    first.End();
    ASSERT_EQ(helper.Wait(15000), 0) << ReadAll(helper.out.string() + ".err");
    const pid_t restarted = std::atoi(ReadAll(helper.out).c_str());
    ASSERT_GT(restarted, 0);
    const bool up = WaitForLog(kReady, 2, 60000);
    EXPECT_EQ(Count(Log(), "启动程序"), 2u);
    // Not our child: ended by its pid.
    ::kill(restarted, SIGKILL);
    for (int i = 0; i < 100 && ::kill(restarted, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(up) << "the restarted copy came up";
}

} // namespace

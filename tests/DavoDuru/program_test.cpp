// The real program as separate processes on the offscreen platform, each run in a sandbox of
// its own (program folder, runtime folder, configuration and home): one running copy, the
// registration switches, and the restart helper that waits for the single-instance lock.
#include "program_sandbox.h"

#include "com/registry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const wchar_t kAppIdKey[] = L"AppID\\{9FD4BB6C-F678-40FB-909A-9E10AD1932F3}";

using namespace programtest;

class ProgramTest : public ::testing::Test, public ProgramSandbox {
protected:
    void SetUp() override
    {
        const std::string copied = CopyBuildSkin();
        ASSERT_TRUE(copied.empty()) << copied;
    }
};

const char kReady[] = "对话框初始化完毕。";

TEST_F(ProgramTest, SecondStartLeavesOneProcessAndWritesNothing)
{
    Child& first = Start("velmor");
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(WaitForLog(kReady, 1, 60000)) << ReadAll(first.out.string() + ".err");
    const std::string before = Log();

    Child& second = Start("velmor");
    EXPECT_EQ(second.Wait(30000), 0) << "the second copy ends by itself\n" << ReadAll(second.out.string() + ".err");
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

// Background download tasks against the web double: chunking and progress, one task per
// key, cancel and free, failures.
#include "Update/DownloadTasks.h"

#include "common/web_double_client.h"
#include "update_test_util.h"

#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

using namespace shell;

namespace {

using vl::mfc::test::PumpMessages;
using vl::mfc::test::PumpUntil;

// A hidden window that keeps the messages it receives.
class MessageLog : public CWnd {
public:
    // Created without the visible style and with no size, so it never shows, yet it has a real
    // handle that messages can be posted to.
    MessageLog() { CreateEx(0, AfxRegisterWndClass(0), L"", 0, 0, 0, 0, 0, nullptr, nullptr); }
    ~MessageLog() override { DestroyWindow(); }
    // The completion message brings the task in lParam and the progress message, 0x8001 as NewTask
    // sets it, brings the percentage in wParam. Both are recorded only while the test pumps
    // messages.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_HTTPDOWNLOAD_NOTIFY)
            done.push_back(reinterpret_cast<tagHttpDownloadTask*>(lParam));
        else if (message == 0x8001)
            percents.push_back(int(wParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Borrowed pointers: the log never frees a task, the test does with FreeDownloadTask.
    std::vector<tagHttpDownloadTask*> done;
    std::vector<int> percents;
};

class DownloadTasksTest : public ::testing::Test {
protected:
    ~DownloadTasksTest() override { std::filesystem::remove_all(dir); }
    // Completion and progress both go to the one owner window. Nothing is opened or started yet,
    // and the caller has to free the task.
    tagHttpDownloadTask* NewTask(int key, const std::string& path)
    {
        auto* task = new tagHttpDownloadTask();
        task->m_nKey = key;
        task->m_strUrl = vl::Utf8ToWide(web.Url(path));
        task->m_strFile = vl::Utf8ToWide((dir / "file.new").string());
        task->m_hOwner = owner.GetSafeHwnd();
        task->m_hProgress = owner.GetSafeHwnd();
        task->m_nProgressMsg = 0x8001;
        return task;
    }
    std::filesystem::path dir = updtest::ScratchFolder();
    vltest::WebDouble web;
    MessageLog owner;
};

TEST(DownloadChunks, TheTotalClampedTo1024Through5120)
{
    // Both limits are covered: 1024 passes unchanged, and 5121 is the first total to be cut to
    // 5120.
    const std::pair<uint32_t, uint32_t> cases[] = {{800, 1024}, {3000, 3000}, {100000, 5120}, {1024, 1024}, {5121, 5120}};
    for (auto [total, chunk] : cases)
        EXPECT_EQ(DownloadChunkSize(total), chunk) << total;
}

TEST_F(DownloadTasksTest, ABodyArrivesInChunksWithItsProgress)
{
    struct Case {
        int size;
        std::vector<int> percents;
    };
    // The percentage is posted per chunk and rounded down. A body of 12000 comes in chunks of
    // 5120: 5120 is 42, 10240 is 85, and the remaining 1760 bytes make 100. The two smaller bodies
    // fit in one chunk and report 100 only.
    const Case cases[] = {{800, {100}}, {3000, {100}}, {12000, {42, 85, 100}}};
    for (const Case& c : cases) {
        web.Script(R"({"/utility/tool.exe": {"body": ")" + std::string(c.size, 'x') + R"("}})");
        owner.done.clear();
        owner.percents.clear();
        tagHttpDownloadTask* task = NewTask(4, "/utility/tool.exe");
        // The file is opened before the start, so the download has somewhere to write its first
        // chunk.
        ASSERT_TRUE(OpenDownloadTaskFile(task));
        ASSERT_TRUE(StartDownloadTask(task));
        ASSERT_TRUE(PumpUntil([&] { return !owner.done.empty(); }, 10000)) << c.size;
        EXPECT_EQ(owner.done[0], task);
        EXPECT_EQ(task->m_bComplete, 1);
        EXPECT_EQ(task->m_nReceived, uint32_t(c.size));
        // Gives late progress messages time to arrive before the list is compared as a whole.
        PumpMessages(20);
        EXPECT_EQ(owner.percents, c.percents) << c.size;
        EXPECT_EQ(std::filesystem::file_size(dir / "file.new"), size_t(c.size));
        // Freeing also gives up key 4, which the next round needs for its own task.
        FreeDownloadTask(task);
        EXPECT_TRUE(std::filesystem::exists(dir / "file.new")) << "a complete file stays";
        EXPECT_EQ(FindDownloadTask(4), nullptr);
    }
}

TEST_F(DownloadTasksTest, OneTaskPerKey)
{
    // The held answer keeps the first task running until the release below, so the second request
    // surely meets a busy key.
    web.Script(R"({"/utility/slow.exe": {"body": "abcdef", "hold": true}})");
    const std::wstring path = vl::Utf8ToWide((dir / "first").string());
    ASSERT_TRUE(DownloadFileAsync(owner.GetSafeHwnd(), vl::Utf8ToWide(web.Url("/utility/slow.exe")), path));
    // DownloadFileAsync takes no key and hands back no task; its task is found under key 0.
    tagHttpDownloadTask* first = FindDownloadTask(0);
    ASSERT_NE(first, nullptr);
    // A second request of key 0 answers true and starts nothing.
    EXPECT_TRUE(DownloadFileAsync(owner.GetSafeHwnd(), vl::Utf8ToWide(web.Url("/utility/slow.exe")),
        vl::Utf8ToWide((dir / "second").string())));
    // The second target was not even created, so the refusal comes before the file is opened.
    EXPECT_FALSE(std::filesystem::exists(dir / "second"));
    // The release must not be sent before the download's request has reached the server and is
    // being held.
    ASSERT_TRUE(PumpUntil([&] { return web.Requests().size() == 1; }, 5000));
    vl::net::HttpRequest release;
    release.method = "POST";
    release.url = web.Url("/__release");
    vl::net::Send(release);
    ASSERT_TRUE(PumpUntil([&] { return !owner.done.empty(); }, 10000));
    EXPECT_EQ(web.Requests().size(), 1u);
    FreeDownloadTask(first);
}

TEST_F(DownloadTasksTest, CancelDeletesThePartialFileAndPostsNothing)
{
    // The server sends 20000 of 100000 bytes and then stalls, so the task can't finish before the
    // cancel.
    web.Script(R"({"/utility/big.exe": {"body": "x", "repeat": 100000, "stall_after": 20000}})");
    tagHttpDownloadTask* task = NewTask(4, "/utility/big.exe");
    ASSERT_TRUE(OpenDownloadTaskFile(task));
    ASSERT_TRUE(StartDownloadTask(task));
    // 15360 is three whole chunks of 5120. A fourth would need 20480 bytes, more than arrive
    // before the stall, so waiting for a higher count could time out.
    ASSERT_TRUE(PumpUntil([&] { return task->m_nReceived >= 15360; }, 10000));
    CancelDownloadTask(task);
    EXPECT_EQ(task->m_bCancelled, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "file.new"));
    // Leaves time for a stray completion message to turn up before its absence is checked.
    PumpMessages(300);
    EXPECT_TRUE(owner.done.empty());
    // Cancelling leaves the task itself alive, which is why its fields can still be read above and
    // it is freed here.
    FreeDownloadTask(task);
}

TEST_F(DownloadTasksTest, FailuresCompleteWithoutTheFile)
{
    struct Case {
        const char* answer;
        uint32_t received;
    };
    // An error status and a body of unknown length are given up with nothing received. A body that
    // ends early keeps its count of 3 out of 10 but is not complete. The last length is one byte
    // over 128 MiB.
    const Case cases[] = {
        {R"({"status": 404, "body": "gone"})", 0},
        {R"({"body": "abc", "no_length": true})", 0},
        {R"({"body": "abc", "length": 10})", 3},
        // Larger than any program: refused before a byte is written.
        {R"({"body": "abc", "length": 134217729})", 0},
    };
    for (const auto& [answer, received] : cases) {
        web.Script(std::string(R"({"/utility/bad.exe": )") + answer + "}");
        // Drops the pointer to the task freed in the round before; otherwise the wait below would
        // end at once.
        owner.done.clear();
        tagHttpDownloadTask* task = NewTask(4, "/utility/bad.exe");
        ASSERT_TRUE(OpenDownloadTaskFile(task));
        ASSERT_TRUE(StartDownloadTask(task));
        ASSERT_TRUE(PumpUntil([&] { return !owner.done.empty(); }, 10000)) << answer;
        EXPECT_EQ(task->m_bComplete, 0) << answer;
        EXPECT_EQ(task->m_nReceived, received) << answer;
        // The file made by OpenDownloadTaskFile is gone once an incomplete task is freed, whereas
        // a complete one stays.
        FreeDownloadTask(task);
        EXPECT_FALSE(std::filesystem::exists(dir / "file.new")) << answer;
    }
}

TEST_F(DownloadTasksTest, TheExitCancelsEveryTask)
{
    web.Script(R"({"/utility/hang.exe": {"hang": true}})");
    tagHttpDownloadTask* task = NewTask(4, "/utility/hang.exe");
    ASSERT_TRUE(OpenDownloadTaskFile(task));
    ASSERT_TRUE(StartDownloadTask(task));
    // Once the request has arrived, the worker is waiting for an answer that never comes, the
    // hardest moment to stop it.
    ASSERT_TRUE(PumpUntil([&] { return web.Requests().size() == 1; }, 5000));
    CancelAllDownloadTasks();
    EXPECT_EQ(task->m_bCancelled, 1);
    // Either the thread has been joined or it has marked itself as no longer running; both count
    // as stopped.
    EXPECT_FALSE(task->m_worker.joinable() && task->m_bRunning);
    // Cancelling all tasks does not free them, so this one still belongs to the test.
    FreeDownloadTask(task);
    PumpMessages(100);
    EXPECT_TRUE(owner.done.empty());
}

} // namespace

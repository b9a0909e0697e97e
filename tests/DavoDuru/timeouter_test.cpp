// The time-out list: ids, deadlines in whole seconds, posting order, and the idle state.
#include "layer_fakes.h"
#include "NormalTimeouter.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace shell;

using namespace svctest;

namespace {

// A window that records the ids of WM_TIMEOUTNOTIFY in arrival order.
std::vector<UINT>* g_ids = nullptr;
LRESULT CALLBACK RecordTimeouts(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == WM_TIMEOUTNOTIFY && g_ids)
        g_ids->push_back(UINT(w));
    return DefWindowProcW(h, msg, w, l);
}

class TimeouterTest : public ::testing::Test {
protected:
    TimeouterTest()
    {
        static LPCWSTR cls = [] {
            WNDCLASSW wc {};
            wc.lpfnWndProc = RecordTimeouts;
            wc.lpszClassName = L"VelmorTimeoutRecorder";
            RegisterClassW(&wc);
            return L"VelmorTimeoutRecorder";
        }();
        hwnd = CreateWindowExW(0, cls, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        g_ids = &ids;
        CNormalTimeouter::SetClock([this] { return now.load(); });
    }
    ~TimeouterTest() override
    {
        CNormalTimeouter::SetClock(nullptr);
        g_ids = nullptr;
        DestroyWindow(hwnd);
    }
    std::atomic<int64_t> now {1000000};
    std::vector<UINT> ids;
    HWND hwnd = nullptr;
};

} // namespace

TEST_F(TimeouterTest, IdsAreFreeAndTakenIdsAreRefused)
{
    CNormalTimeouter list;
    EXPECT_EQ(list.AddTimeout(0, 5, hwnd), 0);
    EXPECT_EQ(list.AddTimeout(1, 5, hwnd), 1);
    EXPECT_EQ(list.AddTimeout(2, 5, hwnd), 1);
    EXPECT_EQ(list.AddTimeout(2, 9, hwnd), 0); // taken: the caller learns it
    EXPECT_EQ(list.AllocTimeoutId(), 3u);       // 1 and 2 are in use
    EXPECT_EQ(list.AddTimeout(4, 5, hwnd), 1);
    EXPECT_EQ(list.AllocTimeoutId(), 5u);       // 4 too, however many steps it takes
    EXPECT_EQ(list.Count(), 3u);
}

TEST_F(TimeouterTest, EntriesDueTogetherArePostedInAscendingIdOrder)
{
    CNormalTimeouter list;
    list.Start();
    // Added highest first; the deadline equal to "now" is not yet due.
    ASSERT_EQ(list.AddTimeout(9, now + 1, hwnd), 1);
    ASSERT_EQ(list.AddTimeout(3, now + 1, hwnd), 1);
    ASSERT_EQ(list.AddTimeout(5, now, hwnd), 1);
    Drain(300);
    EXPECT_TRUE(ids.empty());
    now += 1; // 5 is due
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return ids.size() == 1; }));
    now += 1; // 3 and 9 are due together
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return ids.size() == 3; }));
    EXPECT_EQ(ids, (std::vector<UINT> {5, 3, 9}));
    EXPECT_EQ(list.Count(), 0u);
    list.Stop();
    list.Stop(); // a second stop waits for nothing
}

TEST_F(TimeouterTest, NothingIsPostedWhileInactive)
{
    CNormalTimeouter list;
    list.Start();
    list.RemoveAll(); // inactive: the services stopped
    ASSERT_EQ(list.AddTimeout(1, now - 10, hwnd), 1);
    Drain(400);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(list.Count(), 1u);
    list.Start();
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return ids.size() == 1; }));
    list.Stop();
}

namespace {

// The sent-group-message buffer as the worker sees it: the passes that asked it to write, and
// whether records wait (which it then fails to write).
class CountingBuffer : public IShortMessageHost {
public:
    bool FlushSentGroupMessage() override
    {
        ++flushes;
        return false;
    }
    bool HasSentGroupMessages() override { return waiting.load(); }
    std::atomic<int> flushes {0};
    std::atomic<bool> waiting {false};
};

} // namespace

TEST_F(TimeouterTest, AnEmptyListIsLookedAtOnlyWhenSomethingArrives)
{
    CountingBuffer buffer;
    ShellHooks h;
    h.messages = &buffer;
    HooksGuard guard(h);
    CNormalTimeouter list;
    list.Start();
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return buffer.flushes >= 1; }));
    // Nothing buffered and no entry: no further pass, however long it stays so.
    Drain(1300);
    EXPECT_EQ(buffer.flushes.load(), 1);

    // A record buffered: one pass at once, and passes half a second apart while it cannot
    // be written.
    buffer.waiting = true;
    list.Wake();
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return buffer.flushes >= 3; }));
    buffer.waiting = false;
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] {
        const int before = buffer.flushes;
        Drain(700);
        return buffer.flushes == before;
    }));

    // An entry wakes the worker and is posted once due.
    ASSERT_EQ(list.AddTimeout(7, now - 1, hwnd), 1);
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return ids.size() == 1; }));
    EXPECT_EQ(ids, (std::vector<UINT> {7}));
    list.Stop();
}

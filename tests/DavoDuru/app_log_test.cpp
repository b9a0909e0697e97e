// The daily log: line layout, the day switch under an injected clock, a closed or failed
// log, and the clean-up of old files by their age.
#include "AppLog.h"

#include "shell_test_util.h"

#include "win/codepage.h"
#include "win/files.h"
#include "win/kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <sstream>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>

using namespace shell;

namespace {

using shelltest::NewFolder;
using shelltest::ReadBytes;

// Builds a clock reading for the injected clock. The zeroed start leaves the weekday and
// milliseconds at 0, and the casts narrow each int to the WORD its field holds.
SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s)
{
    SYSTEMTIME t {};
    t.wYear = WORD(y);
    t.wMonth = WORD(mo);
    t.wDay = WORD(d);
    t.wHour = WORD(h);
    t.wMinute = WORD(mi);
    t.wSecond = WORD(s);
    return t;
}

class AppLogTest : public ::testing::Test {
protected:
    // Both values stand before log so they are initialised before its two callbacks can read them.
    SYSTEMTIME now = At(2026, 12, 14, 9, 5, 7);
    DWORD threadId = 1234;
    // The callbacks read the fixture's members at each call, so a test moves the clock or changes
    // the thread by plain assignment, with no need to reopen the log.
    CAppLog log {[this] { return now; }, [this] { return threadId; }};
    std::filesystem::path folder = NewFolder("applog");

    // Returns the file's raw bytes, so the comparisons cover the line ends and the UTF-8 form of
    // the text as well.
    std::string Day(const char* name) { return ReadBytes(folder / name); }
};

TEST_F(AppLogTest, LinesCarryTimeThreadAndText)
{
    ASSERT_TRUE(log.Open(vl::FromPath(folder)));
    EXPECT_GT(log.WriteA("启动程序"), 0);
    // The id is printed as decimal digits padded to eight, in spite of its 0X prefix: 1234 gives
    // 0X00001234, where hex digits would give 0X000004D2.
    threadId = 7;
    // A wide line has two spaces between the id and the text, a narrow one has one. The expected
    // bytes below depend on that difference.
    EXPECT_GT(log.WriteW(L"宽字符 line"), 0);
    // Empty text returns 0 and leaves no line, not even a bare time stamp; the exact comparison
    // that follows would show one.
    EXPECT_EQ(log.WriteA(""), 0);
    EXPECT_EQ(log.WriteW(L""), 0);
    EXPECT_EQ(Day("20261214.log"),
        "2026-12-14 09:05:07  ThreadId:0X00001234 启动程序\r\n"
        "2026-12-14 09:05:07  ThreadId:0X00000007  宽字符 line\r\n");
}

TEST_F(AppLogTest, ExitLineLeavesAnEmptyLine)
{
    ASSERT_TRUE(log.Open(vl::FromPath(folder)));
    // The text brings its own line end and the log adds another, so the file ends in a blank line
    // that sets one run apart from the next.
    log.WriteA("退出程序\r\n");
    log.Close();
    // Once the log is closed both writers return 0 and the file keeps its content.
    EXPECT_EQ(log.WriteA("after exit"), 0);
    EXPECT_EQ(log.WriteW(L"after exit"), 0);
    EXPECT_EQ(Day("20261214.log"), "2026-12-14 09:05:07  ThreadId:0X00001234 退出程序\r\n\r\n");
}

TEST_F(AppLogTest, FirstWriteAfterMidnightOpensTheNewDay)
{
    now = At(2026, 12, 14, 23, 59, 59);
    ASSERT_TRUE(log.Open(vl::FromPath(folder)));
    log.WriteA("before");
    // Nothing reopens the log here: the next write has to notice the new date itself and switch
    // files before it puts its line down.
    now = At(2026, 12, 15, 0, 0, 1);
    log.WriteW(L"after");
    EXPECT_EQ(Day("20261214.log"), "2026-12-14 23:59:59  ThreadId:0X00001234 before\r\n");
    EXPECT_EQ(Day("20261215.log"), "2026-12-15 00:00:01  ThreadId:0X00001234  after\r\n");
    // Path() must follow the switch and name the file now being written.
    EXPECT_NE(log.Path().find("20261215.log"), std::string::npos);
}

TEST_F(AppLogTest, TwoRunsOfOneDayAppendToOneFile)
{
    ASSERT_TRUE(log.Open(vl::FromPath(folder)));
    log.WriteA("first run");
    log.Close();
    // The second Open finds the file of the same day and has to add to it; truncating would lose
    // the first run's line.
    ASSERT_TRUE(log.Open(vl::FromPath(folder)));
    log.WriteA("second run");
    EXPECT_EQ(Day("20261214.log"),
        "2026-12-14 09:05:07  ThreadId:0X00001234 first run\r\n"
        "2026-12-14 09:05:07  ThreadId:0X00001234 second run\r\n");
}

TEST_F(AppLogTest, AFolderThatCannotHoldTheFileDropsWritesUntilTheNextDay)
{
    const std::filesystem::path missing = folder / "missing";
    // The folder does not exist yet, so the day's file cannot be created and Open reports failure.
    EXPECT_FALSE(log.Open(vl::FromPath(missing)));
    // After a failed Open the two writers report differently: -1 from the wide one, 0 from the
    // narrow one.
    EXPECT_EQ(log.WriteW(L"dropped"), -1);
    EXPECT_EQ(log.WriteA("dropped"), 0);
    std::filesystem::create_directories(missing);
    // The failed Open must still have kept the folder's path, because the write on the new day
    // opens its file there without another Open.
    now = At(2026, 12, 15, 0, 0, 0);
    EXPECT_GT(log.WriteA("kept"), 0);
    EXPECT_EQ(ReadBytes(missing / "20261215.log"), "2026-12-15 00:00:00  ThreadId:0X00001234 kept\r\n");
}

TEST_F(AppLogTest, WritesBeforeOpenWriteNothingAcrossADayChange)
{
    // Without any Open both writers return 0, unlike the wide writer's -1 after a failed one, and
    // a new day does not make them open a file.
    EXPECT_EQ(log.WriteA("too early"), 0);
    now = At(2026, 12, 15, 0, 0, 0);
    EXPECT_EQ(log.WriteW(L"still too early"), 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(AppLogThreads, EveryLineIsWholeAcrossThreadsAndTheDaySwitch)
{
    // The clock turns to the next day halfway through; each write reads it once or twice.
    std::atomic<int> calls {0};
    // Four threads may ask for the time at once, hence the atomic counter. The first 1200 readings
    // fall on the 14th and later ones on the 15th, so the 1000 writes reach the second day only if
    // enough of them read the clock twice.
    CAppLog log([&] { return calls++ < 1200 ? At(2026, 12, 14, 23, 59, 59) : At(2026, 12, 15, 0, 0, 0); },
        [] { return DWORD(GetCurrentThreadId()); });
    const auto folder = NewFolder("applog");
    ASSERT_TRUE(log.Open(vl::FromPath(folder)));
    std::vector<std::thread> writers;
    // Threads 1 and 3 write narrow lines of 'b' and 'd'; threads 0 and 2 write the wide ones.
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&log, t] {
            for (int i = 0; i < 250; ++i)
                t % 2 ? log.WriteA("narrow " + std::string(100, char('a' + t))) : log.WriteW(L"wide " + std::wstring(100, L'字'));
        });
    // The files are read after every writer has ended, so no line can still be on its way.
    for (auto& w : writers)
        w.join();
    size_t lines = 0;
    for (const char* day : {"20261214.log", "20261215.log"}) {
        std::istringstream in(ReadBytes(folder / day));
        for (std::string line; std::getline(in, line); ++lines) {
            ASSERT_FALSE(line.empty());
            // getline cuts at the line feed, which leaves the carriage return as the last
            // character.
            EXPECT_EQ(line.back(), '\r');
            // The date and time take 19 characters and two spaces follow, so the thread field
            // starts at 21.
            EXPECT_EQ(line.find("ThreadId:0X"), 21u) << line;
            // A hundred equal characters in one unbroken run show that no other thread's text
            // landed inside the line.
            EXPECT_TRUE(line.find(std::string(100, 'b')) != std::string::npos
                || line.find(std::string(100, 'd')) != std::string::npos
                || line.find(vl::WideToUtf8(std::wstring(100, L'字'))) != std::string::npos)
                << line;
        }
    }
    // Four threads with 250 writes each; a line lost or split at the switch would change the sum.
    EXPECT_EQ(lines, 1000u);
    EXPECT_FALSE(ReadBytes(folder / "20261215.log").empty());
}

// ---- clean-up ----

std::chrono::system_clock::time_point LocalTime(int y, int mo, int d, int h)
{
    // tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11.
    std::tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    // A negative value lets mktime work out whether daylight saving applies on that date.
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

void Age(const std::filesystem::path& file, std::chrono::system_clock::time_point when)
{
    // Writing sets the modification time to the present, so the content has to come before the
    // time is set back.
    shelltest::WriteBytes(file, "x");
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    // The first entry is the access time, the second the modification time; both get the same
    // whole second.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // A failed assertion here returns from this helper, while the calling test runs on.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(CleanLogFolder, RemovesFilesOlderThan29WholeDaysOnlyOnCleanUpDays)
{
    using namespace std::chrono_literals;
    // The age is measured back from the case's own day, so the day of the month and the file's age
    // vary independently.
    struct Case {
        int day;
        std::chrono::hours age;
        bool removed;
    };
    // The limit counts whole days: 29 days and 23 hours is still 29 and stays, 30 days goes. Days
    // 1, 5, 15 and 25 clean up, while on days 6 and 31 even a file of 40 days stays.
    const Case cases[] = {
        {5, 30 * 24h, true},
        {5, 29 * 24h + 23h, false},
        {1, 31 * 24h, true},
        {15, 40 * 24h, true},
        {25, 30 * 24h, true},
        {6, 40 * 24h, false},
        {31, 40 * 24h, false},
    };
    for (const Case& c : cases) {
        const auto folder = NewFolder("logclean");
        const auto now = LocalTime(2026, 12, c.day, 12);
        // The age comes from the modification time, not the name: on 5 December the name's date is
        // 65 days back, yet the file aged 29 days and 23 hours is kept.
        Age(folder / "20261001.log", now - c.age);
        Age(folder / "fresh.log", now - 1h);
        CleanLogFolder(vl::FromPath(folder), now);
        EXPECT_EQ(!std::filesystem::exists(folder / "20261001.log"), c.removed) << "day " << c.day;
        EXPECT_TRUE(std::filesystem::exists(folder / "fresh.log"));
    }
}

TEST(CleanLogFolder, SkipsSubFoldersAndAMissingFolder)
{
    using namespace std::chrono_literals;
    const auto folder = NewFolder("logclean");
    const auto now = LocalTime(2026, 12, 5, 12);
    std::filesystem::create_directories(folder / "old");
    // The inner file comes first, because creating it would renew the modification time of the
    // folder that is set back below.
    Age(folder / "old" / "inner.log", now - 60 * 24h);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>((now - 60 * 24h).time_since_epoch()).count();
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, (folder / "old").c_str(), times, 0);
    // The 5th is a clean-up day and both the sub-folder and its file are 60 days old, so the 0
    // shows they were passed over, not that cleaning was not due.
    EXPECT_EQ(CleanLogFolder(vl::FromPath(folder), now), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "old" / "inner.log"));
    // A missing folder counts as nothing removed and must not throw.
    EXPECT_EQ(CleanLogFolder(vl::FromPath(folder / "none"), now), 0);
}

} // namespace

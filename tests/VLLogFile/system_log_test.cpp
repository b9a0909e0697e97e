// The day log the authentication deliverables keep in their host's folder.
#include "SystemLog.h"

#include "common/file_mode.h"
#include "win/kernel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// FakeNow hands out this value, so SetNow also moves the time for logs that already exist.
SYSTEMTIME g_now;

void FakeNow(SYSTEMTIME* t)
{
    *t = g_now;
}

// The day of the week is not worked out from the date: the caller passes 0 for Sunday up to 6 for
// Saturday, and it has to fit the date, as 6 does for 12 December 2026.
void SetNow(int year, int month, int day, int dayOfWeek, int hour, int minute, int second)
{
    g_now = {};
    g_now.wYear = WORD(year);
    g_now.wMonth = WORD(month);
    g_now.wDay = WORD(day);
    g_now.wDayOfWeek = WORD(dayOfWeek);
    g_now.wHour = WORD(hour);
    g_now.wMinute = WORD(minute);
    g_now.wSecond = WORD(second);
}

std::string Read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class SystemLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep runs side by side out of each other's folders;
        // remove_all clears what an earlier run with the same id may have left.
        m_folder = fs::path(::testing::TempDir())
            / ("vlap_log_" + std::to_string(GetCurrentProcessId()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        SetNow(2026, 12, 12, 6, 9, 5, 1);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Logs made here share folder and tag, so two of them on the same day compete for one file.
    std::unique_ptr<CSystemLog> MakeLog()
    {
        auto log = std::make_unique<CSystemLog>(&FakeNow);
        log->SetFolder(m_folder.wstring().c_str());
        log->SetTag(L"VLAP");
        return log;
    }

    fs::path m_folder;
};

} // namespace

TEST_F(SystemLogTest, EntryLayoutAndFileName)
{
    vltest::UsualUmask umask;
    auto log = MakeLog();
    EXPECT_EQ(log->WriteText("abc"), 1);
    char tid[32];
    std::snprintf(tid, sizeof tid, "%x", unsigned(GetCurrentThreadId()));
    // The time line ends in "\n" alone and the entry in "\r\n". Read opens the file in binary
    // mode, so the difference is kept on every platform.
    EXPECT_EQ(Read(m_folder / "VLAP_20261212.log"),
        std::string("Sat Dec 12 09:05:01 2026\n ThreadId:0x") + tid + "  abc\r\n");
    EXPECT_EQ(vltest::FileMode((m_folder / "VLAP_20261212.log").string()), 0600u);
}

TEST_F(SystemLogTest, TheFirstEntryAfterMidnightGoesToTheNextDaysFile)
{
    auto log = MakeLog();
    SetNow(2026, 12, 12, 6, 23, 59, 59);
    log->WriteText("before");
    // The same object sees the clock cross midnight, so the change of file has to come from the
    // write itself.
    SetNow(2026, 12, 13, 0, 0, 0, 0);
    log->WriteText("after");
    EXPECT_NE(Read(m_folder / "VLAP_20261212.log").find("before"), std::string::npos);
    EXPECT_EQ(Read(m_folder / "VLAP_20261212.log").find("after"), std::string::npos);
    EXPECT_NE(Read(m_folder / "VLAP_20261213.log").find("Sun Dec 13 00:00:00 2026"), std::string::npos);
}

TEST_F(SystemLogTest, ASecondWriterOfTheSameFileIsRefused)
{
    auto first = MakeLog();
    auto second = MakeLog();
    EXPECT_EQ(first->WriteText("one"), 1);
    EXPECT_EQ(second->WriteText("two"), -1);
    // The refused log drops its entries for the rest of the day.
    first.reset();
    EXPECT_EQ(second->WriteText("two again"), -1);

    // An empty text writes nothing but still makes the day check, which closes the file of
    // a day gone by: another writer can then have it.
    auto third = MakeLog();
    third->WriteText("three");
    SetNow(2026, 12, 13, 0, 0, 0, 1);
    EXPECT_EQ(third->WriteText(""), 0);
    // Back on the 12th, the fourth log asks for the very file the third one held until its empty
    // write on the 13th.
    SetNow(2026, 12, 12, 6, 10, 0, 0);
    auto fourth = MakeLog();
    EXPECT_EQ(fourth->WriteText("four"), 1);
    const std::string text = Read(m_folder / "VLAP_20261212.log");
    // Finding "three" next to "four" shows that opening an existing day file appends to it and
    // does not empty it.
    EXPECT_NE(text.find("three"), std::string::npos);
    EXPECT_NE(text.find("four"), std::string::npos);
    EXPECT_EQ(text.find("two"), std::string::npos);
}

TEST_F(SystemLogTest, LevelsLengthsAndMissingFolder)
{
    CSystemLog noFolder(&FakeNow);
    EXPECT_EQ(noFolder.WriteText("x"), -1);

    auto log = MakeLog();
    // The second argument decides here: with 0 nothing is written and the result is 0, while the
    // calls with 1 and 2 are written.
    EXPECT_EQ(log->Print(1, 0, "dropped %d", 1), 0);
    EXPECT_EQ(log->Print(3, 1, "kept %d,0x%08x,%s", -5, 0x80000001u, "name"), 1);
    EXPECT_EQ(log->PrintW(1, 2, L"宽%s", L"文本"), 1);
    EXPECT_EQ(log->Print(1, 1, "%s", std::string(2000, 'z').c_str()), 1);
    const std::string text = Read(m_folder / "VLAP_20261212.log");
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    EXPECT_NE(text.find("  kept -5,0x80000001,name\r\n"), std::string::npos);
    EXPECT_NE(text.find("  宽文本\r\n"), std::string::npos);
    // The 2000 characters are cut to 1023. Finding 1023 of them right before the line end, and no
    // run of 1024, fixes the length exactly.
    EXPECT_NE(text.find(std::string(1023, 'z') + "\r\n"), std::string::npos);
    EXPECT_EQ(text.find(std::string(1024, 'z')), std::string::npos);
}

TEST_F(SystemLogTest, TagsAreCutAndNullsIgnored)
{
    // Nulls leave the tag and folder from MakeLog in place, which the unchanged file name below
    // proves.
    auto log = MakeLog();
    log->SetTag(nullptr);
    log->SetFolder(nullptr);
    log->WriteText("x");
    EXPECT_TRUE(fs::exists(m_folder / "VLAP_20261212.log"));
    CSystemLog other(&FakeNow);
    other.SetFolder(m_folder.wstring().c_str());
    // Of the 60 characters, 50 remain in the file name.
    other.SetTag(std::wstring(60, L'T').c_str());
    other.WriteText("y");
    EXPECT_TRUE(fs::exists(m_folder / (std::string(50, 'T') + "_20261212.log")));
}

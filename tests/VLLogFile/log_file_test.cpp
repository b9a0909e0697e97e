/*
 * Exercises the LogFile COM class through ILogFile: SetModleName picks the module and opens its
 * file for the day, and WriteLog then appends lines to that file. Each test first points
 * VELMOR_HOME at a folder of its own through ProgramFolderScope and only then creates the object,
 * so the files it inspects are its own. The checks read the file back from disk while the object
 * is still alive, so they also depend on a line being visible to other readers once WriteLog has
 * returned.
 */
#include "VLLogFile_i.h"
#include "common/file_mode.h"
#include "log_test_util.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using vltest::ProgramFolderScope;
using vltest::ReadAll;

CComPtr<ILogFile> NewLog()
{
    CComPtr<ILogFile> log;
    EXPECT_EQ(vl::com::CreateInstance(CLSID_LogFile, &log), S_OK);
    return log;
}

TEST(LogFile, FileNamePrefixPerModule)
{
    // Numbers with no prefix of their own, here 0, 24, 99 and -1, still open a file, under
    // Unknow_.
    struct Case {
        int module;
        const char* prefix;
    } cases[] = {{0, "Unknow_"}, {1, "Velmor_"}, {2, "DataBase_"}, {7, "VLContactProtoDll_"}, {16, "Sqlite_"},
        {22, "VLQuickDialUI_"}, {23, "VLWebLink_"}, {24, "Unknow_"}, {99, "Unknow_"}, {-1, "Unknow_"}};
    for (const Case& c : cases) {
        // The folder changes for each case. In a shared one, the Unknow_ file left by module 0
        // would satisfy the check for 24, 99 and -1 as well.
        ProgramFolderScope home;
        auto log = NewLog();
        ASSERT_EQ(log->SetModleName(static_cast<emModleName>(c.module)), S_OK) << c.module;
        EXPECT_TRUE(std::filesystem::exists(home.LogDir() / (std::string(c.prefix) + vltest::UtcDate() + ".log")))
            << c.module;
    }
}

TEST(LogFile, TheDayFileIsTheOwnersOnly)
{
    vltest::UsualUmask umask;
    ProgramFolderScope home;
    auto log = NewLog();
    ASSERT_EQ(log->SetModleName(eVLServiceMModle), S_OK);
    ASSERT_EQ(log->WriteLog(CComBSTR(L"13800000000 张伟"), 1), S_OK);
    ASSERT_EQ(home.LogFiles().size(), 1u);
    EXPECT_EQ(vltest::FileMode(home.LogFiles()[0].string()), 0600u);
}

TEST(LogFile, LineFormat)
{
    ProgramFolderScope home;
    auto log = NewLog();
    ASSERT_EQ(log->SetModleName(eVLWebLink), S_OK);
    EXPECT_EQ(log->WriteLog(CComBSTR(L"拨号 ok"), 0x1A2B), S_OK);
    EXPECT_EQ(log->WriteLog(CComBSTR(L""), 0), S_OK);
    std::string text = ReadAll(home.LogFiles().at(0));
    auto lines = vltest::LogLines(text);
    ASSERT_EQ(lines.size(), 2u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_TRUE(vltest::StartsWithTimestamp(lines[0])) << lines[0];
    // The timestamp takes the first 19 characters, so the rest starts at the two spaces. The
    // thread id is lower-case hex without padding: 0x1A2B becomes 0x1a2b.
    EXPECT_EQ(lines[0].substr(19), "  ThreadId:0x1a2b  拨号 ok");
    EXPECT_TRUE(vltest::StartsWithTimestamp(lines[1])) << lines[1];
    EXPECT_EQ(lines[1].substr(19), "  ThreadId:0x0  ");
}

TEST(LogFile, NamedByUtcDateNotLocalDate)
{
    // Pick a zone whose date differs from the UTC date right now, in either direction.
    std::string old = getenv("TZ") ? getenv("TZ") : "";
    std::time_t t = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&t, &utc);
    // POSIX zone signs run backwards: XXX-14 is 14 hours ahead of UTC and XXX+12 is 12 hours
    // behind. From 10:00 UTC on, adding 14 hours reaches the next day; up to 09:59, taking off 12
    // reaches the day before.
    setenv("TZ", utc.tm_hour >= 10 ? "XXX-14" : "XXX+12", 1);
    tzset();
    std::tm local {};
    localtime_r(&t, &local);
    ASSERT_NE(local.tm_mday, utc.tm_mday);

    ProgramFolderScope home;
    auto log = NewLog();
    ASSERT_EQ(log->SetModleName(eVLWebLink), S_OK);
    EXPECT_TRUE(std::filesystem::exists(home.LogDir() / ("VLWebLink_" + vltest::UtcDate() + ".log")));
    setenv("TZ", old.c_str(), 1);
    tzset();
}

TEST(LogFile, SecondModuleNameKeepsTheFirstFile)
{
    ProgramFolderScope home;
    auto log = NewLog();
    ASSERT_EQ(log->SetModleName(eVLWebLink), S_OK);
    EXPECT_EQ(log->SetModleName(eQPUIModle), S_OK);
    log->WriteLog(CComBSTR(L"x"), 1);
    auto files = home.LogFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("VLWebLink_", 0), 0u);
}

TEST(LogFile, NothingWrittenWithoutFileOrText)
{
    ProgramFolderScope home;
    auto log = NewLog();
    EXPECT_EQ(log->WriteLog(CComBSTR(L"early"), 1), S_FALSE);
    EXPECT_TRUE(home.LogFiles().empty());
    ASSERT_EQ(log->SetModleName(eVLWebLink), S_OK);
    EXPECT_EQ(log->WriteLog(nullptr, 1), S_FALSE);
    EXPECT_EQ(ReadAll(home.LogFiles().at(0)), "");
}

TEST(LogFile, FolderNotCreatableFailsOnceAndForAll)
{
    ProgramFolderScope home;
    { std::ofstream blocker(home.LogDir()); } // a file where the folder should be
    auto log = NewLog();
    EXPECT_EQ(log->SetModleName(eVLWebLink), S_FALSE);
    // S_OK from a repeated call is therefore no sign that a file is open; the S_FALSE of WriteLog
    // is.
    EXPECT_EQ(log->SetModleName(eVLWebLink), S_OK) << "a failed open is not retried";
    EXPECT_EQ(log->WriteLog(CComBSTR(L"lost"), 1), S_FALSE);
}

TEST(LogFile, ObjectsOfOneModuleAppendAndNeverInterleave)
{
    ProgramFolderScope home;
    auto a = NewLog();
    auto b = NewLog();
    ASSERT_EQ(a->SetModleName(eQPUIModle), S_OK);
    ASSERT_EQ(b->SetModleName(eQPUIModle), S_OK);
    auto writer = [](ILogFile* log, const wchar_t* text) {
        for (int i = 0; i < 200; ++i)
            log->WriteLog(CComBSTR(text), 7);
    };
    // The threads get raw pointers, so a and b must hold their objects until both joins are done.
    std::thread t1(writer, a.p, L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    std::thread t2(writer, b.p, L"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    t1.join();
    t2.join();
    std::string text = ReadAll(home.LogFiles().at(0));
    size_t whole = 0;
    for (const std::string& line : vltest::LogLines(text)) {
        // substr throws when the start lies past the end, so a torn, short line is clamped here
        // and simply not counted as whole.
        std::string rest = line.substr(std::min<size_t>(19, line.size()));
        whole += vltest::StartsWithTimestamp(line)
            && (rest == "  ThreadId:0x7  " + std::string(40, 'a') || rest == "  ThreadId:0x7  " + std::string(40, 'b'));
    }
    EXPECT_EQ(whole, 400u);
    // Two writers of 200 lines give 400, each of 77 bytes: 19 time, 2 spaces, 12 for
    // "ThreadId:0x7", 2 spaces, 40 letters and the "\r\n", or 30800 in total.
    EXPECT_EQ(text.size(), 400u * (19 + 2 + 12 + 2 + 40 + 2));
}

} // namespace

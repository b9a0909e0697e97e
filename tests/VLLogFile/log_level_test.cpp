// The process's log level: CTest starts this program with VELMOR_LOG_LEVEL=off, so neither
// the log client nor the day log writes a line, even with the log server registered.
#include "LogLevel.h"
#include "SystemLog.h"
#include "VLLogClient.h"
#include "VLLogFile_i.h"
#include "common/regsvr.h"
#include "log_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>

VL_LOG_CLIENT_MODULE(eVLWebLink)

namespace {

TEST(LogLevel, SettingTexts)
{
    struct Case {
        const char* text;
        int level;
    };
    const Case cases[] = {
        {nullptr, vllog::kInfo}, {"", vllog::kInfo},  {"0", 0},           {"1", 1},
        {"2", 2},                {"off", vllog::kOff}, {"99999999999", vllog::kOff},
        // Not a level: every line is written, as without the setting.
        {"-1", vllog::kInfo},    {"2x", vllog::kInfo}, {"OFFF", vllog::kInfo},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vllog::ParseLevel(c.text), c.level) << (c.text ? c.text : "(unset)");
}

TEST(LogLevel, OffWritesNoLineOfTheClientNorTheDayLog)
{
    ASSERT_STREQ(std::getenv("VELMOR_LOG_LEVEL"), "off");
    vltest::ProgramFolderScope home;
    ASSERT_EQ(vltest::RunRegsvr({VL_LOGFILE_SERVER_PATH}), 0);
    EXPECT_EQ(VLWriteLog(L"%s %d", L"x", 5), 1);
    VLWriteLongLog(L"Fetch", std::wstring(800, L'v').c_str());
    EXPECT_TRUE(home.LogFiles().empty());

    CSystemLog day;
    day.SetFolder(home.Dir().wstring().c_str());
    EXPECT_EQ(day.Print(1, 1, "%d", 7), 0);
    EXPECT_EQ(day.PrintW(1, 1, L"%d", 7), 0);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home.Dir()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 0u);
}

} // namespace

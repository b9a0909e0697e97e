#include "VLLogClient.h"
#include "VLLogFile_i.h"
#include "common/regsvr.h"
#include "log_test_util.h"

#include "win/kernel.h"

#include <gtest/gtest.h>


VL_LOG_CLIENT_MODULE(eVLWebLink)

namespace {

using vltest::ReadAll;

// The text part of a line: after the time and the thread id.
std::string TextOf(const std::string& line)
{
    size_t pos = line.find("  ", line.find("ThreadId:"));
    return pos == std::string::npos ? std::string() : line.substr(pos + 2);
}

// The client keeps one connection for the process, so its story is told in order.
TEST(LogClient, ConnectsOnceRegisteredThenWritesLines)
{
    vltest::ProgramFolderScope home;
    EXPECT_EQ(VLWriteLog(L"before %d", 1), 1);
    EXPECT_TRUE(home.LogFiles().empty()) << "nothing written while the server is not registered";

    ASSERT_EQ(vltest::RunRegsvr({VL_LOGFILE_SERVER_PATH}), 0);
    EXPECT_EQ(VLWriteLog(L"%s %d", L"x", 5), 1);
    auto files = home.LogFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string(), "VLWebLink_" + vltest::UtcDate() + ".log");

    // A line longer than 511 characters is cut to 511.
    VLWriteLog(L"%s", std::wstring(600, L'z').c_str());
    // A long value in pieces of 400: 800 characters give three lines, the last empty.
    VLWriteLongLog(L"Fetch", std::wstring(800, L'v').c_str());
    VLWriteLongLog(L"Empty", L"");

    auto lines = vltest::LogLines(ReadAll(files[0]));
    ASSERT_EQ(lines.size(), 6u);
    char tid[32];
    std::snprintf(tid, sizeof tid, "ThreadId:0x%x  ", unsigned(GetCurrentThreadId()));
    EXPECT_NE(lines[0].find(tid), std::string::npos) << lines[0];
    EXPECT_EQ(TextOf(lines[0]), "x 5");
    EXPECT_EQ(TextOf(lines[1]), std::string(511, 'z'));
    EXPECT_EQ(TextOf(lines[2]), "func Fetch() value:" + std::string(400, 'v'));
    EXPECT_EQ(TextOf(lines[3]), "func Fetch() value:" + std::string(400, 'v'));
    EXPECT_EQ(TextOf(lines[4]), "func Fetch() value:");
    EXPECT_EQ(TextOf(lines[5]), "func Empty() value:");
}

} // namespace

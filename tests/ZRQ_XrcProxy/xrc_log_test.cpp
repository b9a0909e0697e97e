// The library's own log: line and dump formats, numbered files, the writer thread, the
// rotation, and where the library's log is made.

#include "XrcLog.h"
#include "xrc_test_util.h"

#include "win/kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using xrctest::FilesIn;
using xrctest::ReadAll;

namespace {

// A folder of its own under the test's program folder.
fs::path FreshFolder(const std::string& name)
{
    fs::path dir = xrctest::Home() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(XrcLogFormat, LineFitsTheLevelIntoTwentyOneCharacters)
{
    struct Case {
        const char* level;
        std::string fitted;
    } cases[] = {
        {"REQ", "REQ" + std::string(18, ' ')},
        {"info", "info" + std::string(17, ' ')},
        {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrstu"},
        {"", std::string(21, ' ')},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.level);
        std::string line = xrc::FormatLogLine("C:\\src\\ProcCtrl.cpp", 123, k.level, "IHookSeat()");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m,
            std::regex(R"((\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.(\d\d\d)\(thread_id:0x([0-9A-F]{8})\) ([^\n]*)\n)")))
            << line;
        EXPECT_EQ(std::stoul(m[7].str(), nullptr, 16), GetCurrentThreadId());
        EXPECT_EQ(k.fitted + "IHookSeat(),ProcCtrl.cpp(123)", m[8].str());
    }
    EXPECT_NE(std::string::npos, xrc::FormatLogLine("/a/b/XrcLog.cpp", 7, "x", "t").find(",XrcLog.cpp(7)\n"));
}

TEST(XrcLogFormat, HexDumpRowsOfSixteen)
{
    std::vector<BYTE> sixteen {'A', ' ', 'z', '0', 0x00, 0xFF, 0x7F, '9', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    const std::string row = "41 20 7A 30 00 FF 7F 39 61 62 63 64 65 66 67 68 " + std::string(14, ' ') +
                            "A.z0...9abcdefgh\n";
    EXPECT_EQ(row, xrc::FormatHexDump(sixteen.data(), 16));

    std::vector<BYTE> seventeen = sixteen;
    seventeen.push_back(0x41);
    EXPECT_EQ(row + "41 " + std::string(59, ' ') + "A\n", xrc::FormatHexDump(seventeen.data(), 17));
    EXPECT_EQ("", xrc::FormatHexDump(sixteen.data(), 0));
    // Every row's characters start at column 62.
    std::string dump = xrc::FormatHexDump(seventeen.data(), 17);
    EXPECT_EQ(62u + 16 + 1 + 62 + 1 + 1, dump.size());
}

TEST(XrcLogFile, OpenNumbersFilesAndKeepsTheFirstPrefix)
{
    fs::path dir = FreshFolder("open");
    xrc::CLog log;
    std::string first = (dir / "XRCProxy_").string();
    ASSERT_TRUE(log.Open(first.c_str(), "w"));
    EXPECT_TRUE(std::regex_match(log.FileName(), std::regex(".*/XRCProxy__001_\\d{14}\\.log")));
    EXPECT_TRUE(log.WriteText("one\n"));
    ASSERT_TRUE(log.Open((dir / "other_").string().c_str(), "w"));
    EXPECT_EQ(2, log.FileNumber());
    EXPECT_TRUE(std::regex_match(log.FileName(), std::regex(".*/XRCProxy__002_\\d{14}\\.log")));
    EXPECT_TRUE(log.Close());
    EXPECT_FALSE(log.Close());
    EXPECT_FALSE(log.WriteText("lost\n"));
    EXPECT_EQ(2u, FilesIn(dir, "XRCProxy__").size());
    EXPECT_TRUE(FilesIn(dir, "other_").empty());

    xrc::CLog bad;
    EXPECT_FALSE(bad.Open((dir / "missing" / "x").string().c_str(), "w"));
}

TEST(XrcLogFile, TheWriterWritesPostedLinesInOrderBetweenItsOwnLines)
{
    fs::path dir = FreshFolder("writer");
    xrc::CLog* log = xrc::CreateLog((dir / "W_").string().c_str(), "w");
    ASSERT_NE(nullptr, log);
    std::string name = log->FileName();
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(log->WriteLine("ProcCtrl.cpp", i, "info", ("line " + std::to_string(i)).c_str()));
    BYTE bytes[] = {0x41, 0x42};
    EXPECT_TRUE(log->WriteDump("ProcCtrl.cpp", 99, "REQ", "", bytes, 2));
    xrc::DestroyLog(log);

    std::string text = ReadAll(name);
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(CLog\(0x[0-9A-F]+\)::Log_thread\(ThreadId:0x[0-9A-F]{8}\) start\.)")))
        << line;
    for (int i = 0; i < 50; ++i) {
        std::getline(in, line);
        EXPECT_NE(std::string::npos, line.find(" line " + std::to_string(i) + ",ProcCtrl.cpp(" + std::to_string(i) + ")"))
            << line;
    }
    std::getline(in, line);
    EXPECT_NE(std::string::npos, line.find("REQ" + std::string(18, ' ') + ",ProcCtrl.cpp(99)"));
    std::getline(in, line);
    EXPECT_EQ("41 42 " + std::string(56, ' ') + "AB", line);
    std::getline(in, line);
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(CLog\(0x[0-9A-F]+\)::Log_thread\(ThreadId:0x[0-9A-F]{8}\) exit\.)")));
    EXPECT_FALSE(std::getline(in, line));
}

TEST(XrcLogFile, MoreThanTenMegabytesStartFileNumberTwo)
{
    fs::path dir = FreshFolder("rotate");
    xrc::CLog* log = xrc::CreateLog((dir / "R_").string().c_str(), "w");
    ASSERT_NE(nullptr, log);
    const std::string text(100000, 'x'); // few posts: the queue holds at most 10000
    const size_t perLine = xrc::FormatLogLine("f.cpp", 1, "info", text.c_str()).size();
    const size_t toFill = xrc::kLogRotateBytes / perLine + 1; // the first line beyond the limit
    for (size_t i = 0; i < toFill; ++i)
        log->WriteLine("f.cpp", 1, "info", text.c_str());
    log->WriteLine("f.cpp", 2, "info", "into the second file");
    xrc::DestroyLog(log);

    auto files = FilesIn(dir, "R__");
    ASSERT_EQ(2u, files.size());
    EXPECT_TRUE(std::regex_match(files[1].filename().string(), std::regex(R"(R__002_\d{14}\.log)")));
    EXPECT_GT(fs::file_size(files[0]), xrc::kLogRotateBytes);
    std::string second = ReadAll(files[1]);
    EXPECT_NE(std::string::npos, second.find("into the second file,f.cpp(2)"));
    EXPECT_EQ(std::string::npos, ReadAll(files[0]).find("into the second file"));
}

// The library's own log lies in the program folder's "log" folder when there is one.
TEST(XrcProcessLog, MadeOnFirstUseBesideTheProgramOrInItsLogFolder)
{
    const char* home = std::getenv("VELMOR_HOME");
    std::string saved = home ? home : "";
    for (bool withLogFolder : {false, true}) {
        SCOPED_TRACE(withLogFolder);
        fs::path dir = FreshFolder(withLogFolder ? "with_log" : "without_log");
        if (withLogFolder)
            fs::create_directories(dir / "log");
        setenv("VELMOR_HOME", (dir.string() + "/").c_str(), 1);
        xrc::ResumeProcessLog();
        xrc::WriteLogLine("ProcCtrl.cpp", 1, "info", "first line");
        xrc::ReleaseProcessLog();
        xrc::WriteLogLine("ProcCtrl.cpp", 2, "info", "after the release"); // dropped
        fs::path where = withLogFolder ? dir / "log" : dir;
        auto files = FilesIn(where, "XRCProxy__001_");
        ASSERT_EQ(1u, files.size());
        std::string text = ReadAll(files[0]);
        EXPECT_NE(std::string::npos, text.find("first line,ProcCtrl.cpp(1)"));
        EXPECT_EQ(std::string::npos, text.find("after the release"));
        EXPECT_EQ(1u, FilesIn(where, "XRCProxy_").size());
    }
    setenv("VELMOR_HOME", saved.c_str(), 1);
    xrc::ResumeProcessLog();
}

TEST(XrcProcessLog, AFirstDumpUsesTheDumpPrefix)
{
    const char* home = std::getenv("VELMOR_HOME");
    std::string saved = home ? home : "";
    fs::path dir = FreshFolder("dump_first");
    setenv("VELMOR_HOME", (dir.string() + "/").c_str(), 1);
    xrc::ResumeProcessLog();
    BYTE b[] = {1, 2, 3};
    xrc::WriteLogDump("ProcCtrl.cpp", 3, "REQ", "", b, 3);
    xrc::WriteLogLine("ProcCtrl.cpp", 4, "info", "same file");
    xrc::ReleaseProcessLog();
    auto files = FilesIn(dir, "xrcproxy_dlllog_001_");
    ASSERT_EQ(1u, files.size());
    EXPECT_NE(std::string::npos, ReadAll(files[0]).find("same file"));
    setenv("VELMOR_HOME", saved.c_str(), 1);
    xrc::ResumeProcessLog();
}

} // namespace

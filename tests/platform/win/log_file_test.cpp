/*
 * Checks vl::DayFileName on fixed dates and vl::LogFile against real files. The fixture gives each
 * of its tests a folder of its own under the program folder and removes it afterwards. The tests
 * read a log back through a separate stream while the log is still open, so they see what reached
 * the file and not what the object remembers. Covered are appending and emptying, the mode of a
 * new file, which pairs of writers may hold one path at once, and whole entries under concurrent
 * writes.
 */
#include "common/file_mode.h"
#include "win/log_file.h"
#include "win/private_file.h"
#include "win/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The running test's name goes into the folder's name, so the fixture's tests cannot meet
        // each other's files.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = vl::ProgramFolder() + "logfile-" + info->name() + "/";
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override
    {
        // With an error_code a failed removal is reported in ec, which is ignored, instead of
        // being thrown out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string m_dir;
};

TEST(DayFileName, PrefixDateAndSuffix)
{
    // Month and day have one digit each, so the expected 20260307 also shows the zero padding.
    SYSTEMTIME day {};
    day.wYear = 2026;
    day.wMonth = 3;
    day.wDay = 7;
    EXPECT_EQ(vl::DayFileName("VASC_", day), "VASC_20260307.log");
    EXPECT_EQ(vl::DayFileName("/logs/QPK_", day, ".txt"), "/logs/QPK_20260307.txt");
    EXPECT_EQ(vl::DayFileName("", day, ""), "20260307");
}

TEST_F(LogFileTest, EntriesGoToTheEndOfAPrivateFile)
{
    vltest::UsualUmask umask;
    const std::string path = m_dir + "a.log";
    {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the log opens it.
        std::ofstream(path) << "kept\n";
    }
    vl::LogFile log;
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.Write("no file\n"));
    ASSERT_TRUE(log.Open(path));
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(log.Path(), path);
    EXPECT_TRUE(log.Write("one\r\n"));
    EXPECT_TRUE(log.Write(""));
    EXPECT_TRUE(log.Write("中文\r\n"));
    // Written through at once: a reader sees each entry without a close or a flush.
    EXPECT_EQ(Contents(path), "kept\none\r\n中文\r\n");

    // The log is still open on a.log: a second Open moves the same object to another file.
    ASSERT_TRUE(log.Open(m_dir + "new.log"));
    EXPECT_EQ(vltest::FileMode(m_dir + "new.log"), vl::kPrivateFileMode);
    EXPECT_TRUE(log.Open(path, vl::LogFile::Writers::Shared, vl::LogFile::Start::Empty));
    EXPECT_EQ(Contents(path), "");

    log.Close();
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(log.Path(), "");
    EXPECT_FALSE(log.Open(m_dir + "missing-folder/x.log"));
    EXPECT_FALSE(log.Open(m_dir)); // a folder is no log
}

TEST_F(LogFileTest, AWriterAloneRefusesOthersAndSharedWritersShare)
{
    using W = vl::LogFile::Writers;
    struct Case {
        const char* name;
        W first, second;
        bool secondOpens;
    } cases[] = {
        {"shared and shared", W::Shared, W::Shared, true},
        {"alone, then shared", W::Alone, W::Shared, false},
        {"shared, then alone", W::Shared, W::Alone, false},
        {"alone and alone", W::Alone, W::Alone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir + "shared.log";
        vl::LogFile first, second;
        ASSERT_TRUE(first.Open(path, c.first));
        // Gives a refused second writer something to lose.
        ASSERT_TRUE(first.Write("a\n"));
        // A refused writer destroys nothing, not even when it asked for an empty file.
        EXPECT_EQ(second.Open(path, c.second, vl::LogFile::Start::Empty), c.secondOpens);
        EXPECT_EQ(second.IsOpen(), c.secondOpens);
        if (!c.secondOpens)
            EXPECT_EQ(Contents(path), "a\n");
        first.Close();
        second.Close();
        // Without this the third case would append to what the second left and read "a\na\n".
        std::filesystem::remove(path);
    }
}

TEST_F(LogFileTest, EntriesOfManyThreadsNeverInterleave)
{
    const std::string path = m_dir + "threads.log";
    vl::LogFile log;
    ASSERT_TRUE(log.Open(path));
    const int kThreads = 4, kEntries = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread writes one letter 300 times and a newline, so a torn or mixed entry
            // shows below as a wrong length or a second letter in a line.
            const std::string entry = std::string(300, char('a' + t)) + "\n";
            for (int i = 0; i < kEntries; ++i)
                log.Write(entry);
        });
    for (auto& th : threads)
        th.join();
    std::istringstream lines(Contents(path));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_EQ(line.size(), 300u);
        EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos);
    }
    // 4 threads with 200 entries each make 800 lines; fewer would mean lost entries.
    EXPECT_EQ(count, kThreads * kEntries);
}

} // namespace

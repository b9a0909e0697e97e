/*
 * Gives log tests a program folder of their own and the means to take apart what was logged there.
 * A test builds a ProgramFolderScope, logs, picks a file from LogFiles, and passes the text from
 * ReadAll on to LogLines and StartsWithTimestamp. UtcDate supplies the date part of the file name
 * to expect.
 */
#pragma once

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vltest {

// A fresh program folder for one test: the log server writes under <it>/log/.
class ProgramFolderScope {
public:
    ProgramFolderScope()
    {
        // With VELMOR_HOME at /x/, the first scope uses /x/case1/ and the destructor puts /x/
        // back, so the next one gets /x/case2/ beside it.
        static int n = 0;
        const char* base = std::getenv("VELMOR_HOME");
        m_dir = std::filesystem::path(base ? base : "/tmp") / ("case" + std::to_string(++n));
        std::filesystem::create_directories(m_dir);
        m_old = base ? base : "";
        setenv("VELMOR_HOME", (m_dir.string() + "/").c_str(), 1);
    }
    ~ProgramFolderScope() { setenv("VELMOR_HOME", m_old.c_str(), 1); }
    const std::filesystem::path& Dir() const { return m_dir; }
    std::filesystem::path LogDir() const { return m_dir / "log"; }

    std::vector<std::filesystem::path> LogFiles() const
    {
        std::vector<std::filesystem::path> out;
        // With the error code, a missing log folder gives an empty list instead of an exception,
        // which tests use to show that nothing was written.
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(LogDir(), ec))
            out.push_back(e.path());
        return out;
    }

private:
    std::filesystem::path m_dir;
    std::string m_old;
};

inline std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// "yyyy-mm-dd hh:mm:ss" at the start of a log line.
inline bool StartsWithTimestamp(const std::string& s, size_t at = 0)
{
    // A 'd' stands for one digit and other characters must match exactly; ranges are not checked,
    // so month 99 would pass.
    const char* shape = "dddd-dd-dd dd:dd:dd";
    for (size_t i = 0; shape[i]; ++i) {
        if (at + i >= s.size())
            return false;
        char c = s[at + i];
        if (shape[i] == 'd' ? (c < '0' || c > '9') : c != shape[i])
            return false;
    }
    return true;
}

// Splits a log file into lines ended by "\r\n"; a trailing piece without the end is returned too.
inline std::vector<std::string> LogLines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    // Empty lines are kept: "a\r\n\r\nb" gives "a", "" and "b".
    for (size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2)
        out.push_back(text.substr(start, pos - start));
    if (start < text.size())
        out.push_back(text.substr(start));
    return out;
}

inline std::string UtcDate()
{
    std::time_t t = std::time(nullptr);
    std::tm tm {};
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
    return buf;
}

} // namespace vltest

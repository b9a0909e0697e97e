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

// The layer's day log as the tests read it back.
#pragma once

#include "win/kernel.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vlautest {

// The folder of this test program's logs (inside its own program folder).
inline std::filesystem::path LogFolder()
{
    const char* home = std::getenv("VELMOR_HOME");
    auto folder = std::filesystem::path(home ? home : ::testing::TempDir().c_str()) / "authlayer-log";
    std::filesystem::create_directories(folder);
    return folder;
}

// Today's VLAU file, as text.
inline std::string ReadLayerLog()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    char name[32];
    std::snprintf(name, sizeof name, "VLAU_%04d%02d%02d.log", t.wYear, t.wMonth, t.wDay);
    std::ifstream in(LogFolder() / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text of each entry (the part after the thread id), in order.
inline std::vector<std::string> LayerLogLines()
{
    std::vector<std::string> lines;
    std::istringstream in(ReadLayerLog());
    std::string line;
    while (std::getline(in, line)) {
        auto at = line.find("ThreadId:0x");
        if (at == std::string::npos)
            continue;
        auto text = line.find("  ", at);
        if (text == std::string::npos)
            continue;
        std::string t = line.substr(text + 2);
        if (!t.empty() && t.back() == '\r')
            t.pop_back();
        lines.push_back(t);
    }
    return lines;
}

} // namespace vlautest

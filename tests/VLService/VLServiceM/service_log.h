// The service manager's daily "VLS_" log files of a folder, read as one text.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string ReadServiceLog(const std::string& folder)
{
    std::string all;
    for (auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().filename().string().rfind("VLS_", 0) != 0)
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        all += s.str();
    }
    return all;
}

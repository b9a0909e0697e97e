// A fresh folder for one test inside the test program's own program folder (VELMOR_HOME).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kxtest {

inline std::filesystem::path TestFolder(const std::string& name)
{
    const char* home = std::getenv("VELMOR_HOME");
    const std::filesystem::path folder =
        std::filesystem::path(home ? home : std::filesystem::temp_directory_path().string()) / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace kxtest

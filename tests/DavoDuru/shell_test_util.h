// Folders and files for the shell configuration tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace shelltest {

// A fresh folder under the test program's own home.
inline std::filesystem::path NewFolder(const std::string& name)
{
    const char* home = std::getenv("VELMOR_HOME");
    std::filesystem::path base = home && *home ? home : std::filesystem::temp_directory_path();
    std::string tmpl = (base / (name + ".XXXXXX")).string();
    return std::filesystem::path(mkdtemp(tmpl.data()));
}

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace shelltest

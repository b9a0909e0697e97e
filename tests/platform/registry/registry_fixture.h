// Each test gets a registry folder of its own, so the hives it writes and reads are its own.
#pragma once

#include "com/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace regtest {

inline std::string NewTempFolder()
{
    const char* base = std::getenv("VELMOR_HOME");
    if (!base || !*base)
        base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/registry-test.XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    return tmpl + "/";
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class RegistryFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("VELMOR_REGISTRY_DIR"))
            m_saved = old;
        UseFolder(NewTempFolder());
    }

    void TearDown() override
    {
        if (m_saved.empty())
            ::unsetenv("VELMOR_REGISTRY_DIR");
        else
            ::setenv("VELMOR_REGISTRY_DIR", m_saved.c_str(), 1);
        for (const auto& f : m_folders) {
            std::error_code ec;
            std::filesystem::remove_all(f, ec);
        }
    }

    void UseFolder(const std::string& folder)
    {
        m_folder = folder;
        m_folders.push_back(folder);
        ::setenv("VELMOR_REGISTRY_DIR", folder.c_str(), 1);
    }

    // Copies the hive files into a new folder and reads from there from now on: what the
    // next reads see comes from the files alone.
    void Reload()
    {
        std::string from = m_folder;
        UseFolder(NewTempFolder());
        for (const auto& e : std::filesystem::directory_iterator(from))
            if (e.path().extension() == ".reg")
                std::filesystem::copy_file(e.path(), m_folder + e.path().filename().string());
    }

    std::string HivePath(const char* file = "HKEY_CLASSES_ROOT.reg") const { return m_folder + file; }

    std::string m_folder;

private:
    std::string m_saved;
    std::vector<std::string> m_folders;
};

} // namespace regtest

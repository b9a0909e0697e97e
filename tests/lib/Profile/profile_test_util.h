// Fixtures of the address-book reader tests: a fresh folder per test, files written from
// bytes, and lists turned into vectors.
#pragma once

#include "Profile.h"

#include "win/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace proftest {

namespace fs = std::filesystem;

// Deletes whatever an earlier run left under this name, so two tests that run at the same time
// must not share a name.
inline fs::path Folder(const std::string& name)
{
    const char* home = std::getenv("VELMOR_HOME");
    fs::path folder = fs::path(home ? home : fs::temp_directory_path().string()) / "profile-tests" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Binary mode keeps CR LF and NUL bytes as given. The stream closes on return, so the file can be
// read right after the call.
inline void WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Gbk(const std::string& utf8)
{
    return vl::Utf8ToGbk(utf8);
}

// The vector borrows the nodes: its pointers end with the list. A null head gives an empty vector.
inline std::vector<const Node*> Nodes(const Node* head)
{
    std::vector<const Node*> out;
    for (; head; head = head->pNext)
        out.push_back(head);
    return out;
}

// Frees the list when the test ends.
class ListGuard {
public:
    // Holds a reference to the caller's head pointer, not a copy, so the destructor frees the list
    // it points to at that time. The profile and the pointer must outlive the guard.
    ListGuard(CProfile& profile, Node*& head) : m_profile(profile), m_head(head) {}
    ~ListGuard() { m_profile.ClearListIsFull(&m_head); }

private:
    CProfile& m_profile;
    Node*& m_head;
};

} // namespace proftest

// The permission bits of a created file, checked under the usual umask (022), which leaves
// group and others whatever mode the creator asked for.
#pragma once

#include <string>
#include <sys/stat.h>

namespace vltest {

// The permission bits of `path`; ~0u when it cannot be read.
inline unsigned FileMode(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : ~0u;
}

// Sets umask 022 for its lifetime.
class UsualUmask {
public:
    UsualUmask() : m_old(::umask(022)) {}
    ~UsualUmask() { ::umask(m_old); }
    UsualUmask(const UsualUmask&) = delete;
    UsualUmask& operator=(const UsualUmask&) = delete;

private:
    mode_t m_old;
};

} // namespace vltest

#include "win/log_file.h"

#include "win/format.h"
#include "win/private_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vl {

std::string DayFileName(std::string_view prefix, const SYSTEMTIME& day, std::string_view suffix)
{
    std::string name(prefix);
    name += vl::FormatA("%04d%02d%02d", int(day.wYear), int(day.wMonth), int(day.wDay));
    name += suffix;
    return name;
}

LogFile::~LogFile()
{
    Close();
}

bool LogFile::Open(const std::string& utf8Path, Writers writers, Start start)
{
    std::lock_guard lock(m_lock);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        m_path.clear();
    }
    const int fd = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kPrivateFileMode);
    if (fd < 0)
        return false;
    // The same locks CreateFileW takes, so a log opened here and one opened through it agree
    // on who may write.
    if (::flock(fd, (writers == Writers::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // Emptied only once the lock is held, so a refused open destroys nothing.
    if (start == Start::Empty && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = utf8Path;
    return true;
}

void LogFile::Close()
{
    std::lock_guard lock(m_lock);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

bool LogFile::IsOpen() const
{
    std::lock_guard lock(m_lock);
    return m_fd >= 0;
}

std::string LogFile::Path() const
{
    std::lock_guard lock(m_lock);
    return m_path;
}

bool LogFile::Write(std::string_view entry)
{
    std::lock_guard lock(m_lock);
    if (m_fd < 0)
        return false;
    size_t done = 0;
    while (done < entry.size()) {
        const ssize_t n = ::write(m_fd, entry.data() + done, entry.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace vl

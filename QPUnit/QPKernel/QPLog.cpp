/*
 * Composes time-stamped UTF-8 entries and writes them to a file. Write formats its arguments and
 * passes the result to WriteText, which builds the entry before taking m_lock, so only opening and
 * writing happen under it. SetFolder uses the same lock.
 */
#include "QPLog.h"

#include "win/codepage.h"
#include "win/files.h"
#include "win/format.h"
#include "win/kernel.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace qpk {

namespace {

constexpr size_t kMaxEntry = 511;

} // namespace

void CQPLog::SetFolder(const std::string& folder)
{
    if (folder.empty() || !vl::IsDirectory(vl::Utf8ToWide(folder)))
        return;
    std::lock_guard lock(m_lock);
    if (folder == m_folder)
        return;
    m_folder = folder;
    // A file already open stays in use; the new folder then counts only if OpenLocked runs again.
    if (!m_file.IsOpen())
        OpenLocked();
}

// The caller must hold m_lock. Without an existing folder, dir stays empty and the file name is
// relative.
bool CQPLog::OpenLocked()
{
    std::string dir;
    if (!m_folder.empty() && vl::IsDirectory(vl::Utf8ToWide(m_folder))) {
        dir = m_folder;
        if (dir.back() != '/')
            dir.push_back('/');
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Several engines of one process may write the same day file; each entry goes in whole.
    return m_file.Open(vl::DayFileName(dir + "QPK_", now, ".txt"));
}

void CQPLog::Write(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = vl::VFormatW(format, args);
    va_end(args);
    WriteText(text);
}

void CQPLog::WriteText(std::wstring_view text)
{
    // Limits the message alone; stamp and thread id are added on top.
    if (text.size() > kMaxEntry)
        text = text.substr(0, kMaxEntry);
    time_t t = time(nullptr);
    char stamp[32] = {};
    ctime_r(&t, stamp); // 24 characters and a line feed
    std::string entry = stamp;
    entry += vl::FormatA(" ThreadId:0x%x ", GetCurrentThreadId());
    entry += vl::WideToUtf8(text);
    entry += "\r\n";

    std::lock_guard lock(m_lock);
    // A failed open is tried again with the next entry.
    const bool written = (m_file.IsOpen() || OpenLocked()) && m_file.Write(entry);
    if (!written)
        std::fputs("LogFile writes failed\n", stdout);
}

std::string CQPLog::FilePath() const
{
    return m_file.Path();
}

} // namespace qpk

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

// Several engines of one process may write the same day file; their entries must not mix.
std::mutex& FileWriteLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

CQPLog::~CQPLog()
{
    if (m_file)
        CloseHandle(m_file);
}

void CQPLog::SetFolder(const std::string& folder)
{
    if (folder.empty() || !vl::IsDirectory(vl::Utf8ToWide(folder)))
        return;
    std::lock_guard lock(m_lock);
    if (folder == m_folder)
        return;
    m_folder = folder;
    if (!m_file)
        OpenLocked();
}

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
    std::string path = dir + vl::FormatA("QPK_%04d%02d%02d.txt", now.wYear, now.wMonth, now.wDay);
    HANDLE file = CreateFileW(vl::Utf8ToWide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    m_file = file;
    m_path = path;
    return true;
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
    bool written = false;
    if (m_file || OpenLocked()) {
        std::lock_guard fileLock(FileWriteLock());
        DWORD done = 0;
        written = SetFilePointer(m_file, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER
            && WriteFile(m_file, entry.data(), DWORD(entry.size()), &done, nullptr) && done == entry.size();
    }
    if (!written)
        std::fputs("LogFile writes failed\n", stdout);
}

std::string CQPLog::FilePath() const
{
    std::lock_guard lock(m_lock);
    return m_path;
}

} // namespace qpk

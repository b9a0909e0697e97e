/*
 * Writes a daily log through an object that swaps its file when the local date changes, and
 * separately deletes old files from the log folder. A write takes m_lock, lets CurrentFile compare
 * m_logDate with the clock and reopen if needed, then passes one stamped line to m_file. Until
 * Open has run, writes are dropped. CleanLogFolder touches neither the lock nor the log object, so
 * it can run on its own thread.
 */
#include "AppLog.h"

#include "win/codepage.h"
#include "win/files.h"
#include "win/format.h"
#include "win/kernel.h"

#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

namespace shell {

namespace {

SYSTEMTIME LocalNow()
{
    SYSTEMTIME now {};
    GetLocalTime(&now);
    return now;
}

bool SameDay(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

} // namespace

// The setters replace an empty function with the default, so they must run before m_clock is
// called; calling an empty std::function throws.
CAppLog::CAppLog(Clock clock, ThreadIdSource threadId)
{
    SetClock(std::move(clock));
    SetThreadIdSource(std::move(threadId));
    m_logDate = m_clock();
}

CAppLog::~CAppLog() = default;

CAppLog& CAppLog::Instance()
{
    static CAppLog log;
    return log;
}

void CAppLog::SetClock(Clock clock)
{
    std::lock_guard lock(m_lock);
    m_clock = clock ? std::move(clock) : Clock(LocalNow);
}

void CAppLog::SetThreadIdSource(ThreadIdSource threadId)
{
    std::lock_guard lock(m_lock);
    m_threadId = threadId ? std::move(threadId) : ThreadIdSource([] { return GetCurrentThreadId(); });
}

bool CAppLog::Open(const std::wstring& folder)
{
    std::lock_guard lock(m_lock);
    m_file.Close();
    m_folder = folder;
    const SYSTEMTIME now = m_clock();
    // OpenDay names the file after m_logDate, so the date has to be current first.
    if (!SameDay(m_logDate, now))
        m_logDate = now;
    return OpenDay();
}

bool CAppLog::OpenDay()
{
    std::wstring folder = m_folder;
    // An empty folder stays empty; adding the slash would turn it into the root folder.
    if (!folder.empty() && folder.back() != L'/')
        folder += L'/';
    const std::string path = vl::DayFileName(vl::WideToUtf8(folder), m_logDate);
    // Only this process writes its day's file; a second writer is refused, as a file
    // shared for reading only refuses it.
    m_state = m_file.Open(path, vl::LogFile::Writers::Alone) ? State::Open : State::Failed;
    return m_state == State::Open;
}

void CAppLog::Close()
{
    std::lock_guard lock(m_lock);
    m_file.Close();
    m_state = State::Closed;
}

bool CAppLog::IsOpen() const
{
    std::lock_guard lock(m_lock);
    return m_state == State::Open;
}

std::string CAppLog::Path() const
{
    std::lock_guard lock(m_lock);
    return m_file.Path();
}

// A failed or closed state holds for the rest of the day, so writes do not retry the open. After
// Close the folder is kept, and the first write of the next day opens a file again.
CAppLog::State CAppLog::CurrentFile()
{
    const SYSTEMTIME now = m_clock();
    if (SameDay(m_logDate, now))
        return m_state;
    m_logDate = now;
    m_file.Close();
    // A log that was never opened has no folder to switch in.
    if (m_folder.empty()) {
        m_state = State::Closed;
        return m_state;
    }
    OpenDay();
    return m_state;
}

std::string CAppLog::Stamp(const SYSTEMTIME& now)
{
    // Runs on the writing thread, so the id is the caller's. It is printed in decimal: 1234 gives
    // 0X00001234.
    return vl::FormatA("%04d-%02d-%02d %02d:%02d:%02d  ThreadId:0X%08d", int(now.wYear), int(now.wMonth),
        int(now.wDay), int(now.wHour), int(now.wMinute), int(now.wSecond), int(m_threadId()));
}

int CAppLog::WriteA(std::string_view utf8)
{
    std::lock_guard lock(m_lock);
    // CurrentFile comes first, so even an empty text performs the day switch.
    if (CurrentFile() != State::Open || utf8.empty())
        return 0;
    std::string line = Stamp(m_clock());
    line += ' ';
    line += utf8;
    line += "\r\n";
    return m_file.Write(line) ? int(line.size()) : 0;
}

int CAppLog::WriteW(std::wstring_view text)
{
    std::lock_guard lock(m_lock);
    const State state = CurrentFile();
    // Tested before the text, so a failed file gives -1 for an empty text too.
    if (state == State::Failed)
        return -1;
    const std::string utf8 = vl::WideToUtf8(text);
    if (state != State::Open || utf8.empty())
        return 0;
    std::string line = Stamp(m_clock());
    line += "  ";
    line += utf8;
    line += "\r\n";
    return m_file.Write(line) ? int(line.size()) : 0;
}

bool AppLogOpen(const std::wstring& folder)
{
    return CAppLog::Instance().Open(folder);
}

void AppLogClose()
{
    CAppLog::Instance().Close();
}

int AppLogWriteA(std::string_view utf8)
{
    return CAppLog::Instance().WriteA(utf8);
}

int CleanLogFolder(const std::wstring& folder, std::chrono::system_clock::time_point now)
{
    const std::time_t nowSeconds = std::chrono::system_clock::to_time_t(now);
    std::tm local {};
    localtime_r(&nowSeconds, &local);
    if (local.tm_mday != 1 && local.tm_mday != 5 && local.tm_mday != 15 && local.tm_mday != 25)
        return 0;

    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(vl::ToPath(folder), ec), end;
    int removed = 0;
    // A folder that cannot be read ends the loop through ec instead of throwing.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError))
            continue;
        const auto written = it->last_write_time(entryError);
        if (entryError)
            continue;
        const auto writtenAt = std::chrono::file_clock::to_sys(written);
        // Division drops the part day: 29 days and 23 hours count as 29 and stay, 30 days are
        // removed.
        const long long ageDays =
            std::chrono::duration_cast<std::chrono::seconds>(now - writtenAt).count() / 86400;
        if (ageDays > 29 && fs::remove(it->path(), entryError))
            ++removed;
    }
    return removed;
}

void StartLogFolderCleanUp(const std::wstring& folder)
{
    // The folder is captured by value because the detached thread can outlive the caller's string.
    std::thread([folder] { CleanLogFolder(folder, std::chrono::system_clock::now()); }).detach();
}

} // namespace shell

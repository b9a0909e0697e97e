/*
 * Keeps a log with one file per day, opened only when an entry needs it. Print and PrintW filter
 * by level, format and cut, then join WriteText, where the clock is read, the day is checked, the
 * file is opened and the entry is written. The folder, tag, file and date are shared between
 * threads under m_lock. SetFolder must be called before anything can be written.
 */
#include "SystemLog.h"

#include "LogLevel.h"

#include "win/codepage.h"
#include "win/utf8.h"
#include "win/files.h"
#include "win/format.h"
#include "win/kernel.h"

#include <cstdarg>
#include <filesystem>

namespace {

constexpr size_t kMaxTagChars = 50;
constexpr size_t kMaxTextUnits = 1023;

// The C runtime's ctime form: "Wed Dec 12 09:05:01 2026" (24 characters).
std::string CtimeStamp(const SYSTEMTIME& t)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Adding 11 modulo 12 turns month 12 into index 11, "Dec", and keeps even a month of 0 inside
    // the table.
    return vl::FormatA("%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[t.wDayOfWeek % 7], kMonths[(t.wMonth + 11) % 12],
        int(t.wDay), int(t.wHour), int(t.wMinute), int(t.wSecond), int(t.wYear));
}

} // namespace

CSystemLog& CSystemLog::Instance()
{
    static CSystemLog log;
    return log;
}

CSystemLog::CSystemLog(TimeSource clock) : m_clock(clock ? clock : &GetLocalTime)
{
    // Starts on the current day, so the first DayCheck has a real date to compare with and
    // EnsureFile one to name the file by.
    m_clock(&m_fileDate);
}

void CSystemLog::SetFolder(const wchar_t* folder)
{
    if (!folder)
        return;
    std::lock_guard lock(m_lock);
    m_folder = folder;
    m_hasFolder = true;
}

void CSystemLog::SetTag(const wchar_t* tag)
{
    if (!tag)
        return;
    std::lock_guard lock(m_lock);
    m_tag = std::wstring(tag).substr(0, kMaxTagChars);
}

void CSystemLog::DayCheck(const SYSTEMTIME& now)
{
    // Any difference counts, so a clock set back also switches files.
    if (now.wYear == m_fileDate.wYear && now.wMonth == m_fileDate.wMonth && now.wDay == m_fileDate.wDay)
        return;
    m_fileDate = now;
    m_file.Close();
    // A new day lifts yesterday's failure and allows one more attempt to open.
    m_failed = false;
}

bool CSystemLog::EnsureFile()
{
    if (m_file.IsOpen())
        return true;
    // After a failed open the rest of the day's entries are refused here without trying the disk
    // again.
    if (m_failed)
        return false;
    const std::string name = vl::DayFileName(vl::WideToUtf8(m_tag) + "_", m_fileDate);
    // A second writer of the same file is refused.
    if (!m_file.Open((vl::ToPath(m_folder) / name).string(), vl::LogFile::Writers::Alone)) {
        m_failed = true;
        return false;
    }
    return true;
}

int CSystemLog::WriteText(const char* text)
{
    SYSTEMTIME now;
    m_clock(&now);
    std::lock_guard lock(m_lock);
    if (!m_hasFolder)
        return -1;
    // Runs before the empty-text test, so even an empty text closes a file left from another day.
    DayCheck(now);
    if (!text || !*text)
        return 0;
    if (!EnsureFile())
        return -1;
    std::string entry = CtimeStamp(now);
    entry += "\n ";
    entry += vl::FormatA("ThreadId:0x%x", unsigned(GetCurrentThreadId()));
    entry += "  ";
    entry += text;
    entry += "\r\n";
    return m_file.Write(entry) ? 1 : 0;
}

int CSystemLog::WriteTextW(const wchar_t* text)
{
    if (!text)
        return 0;
    return WriteText(vl::WideToUtf8(text).c_str());
}

int CSystemLog::Print(int, int level, const char* format, ...)
{
    // The first test holds whatever the setting: VELMOR_LOG_LEVEL=0 still does not let level 0
    // through.
    if (level < vllog::kInfo || !vllog::Writes(level) || !format)
        return 0;
    va_list args;
    va_start(args, format);
    std::string text = vl::VFormatA(format, args);
    va_end(args);
    text.resize(vl::Utf8CutLength(text, kMaxTextUnits));
    return WriteText(text.c_str());
}

int CSystemLog::PrintW(int, int level, const wchar_t* format, ...)
{
    if (level < vllog::kInfo || !vllog::Writes(level) || !format)
        return 0;
    va_list args;
    va_start(args, format);
    std::wstring text = vl::VFormatW(format, args);
    va_end(args);
    // The limit counts wide characters here but UTF-8 bytes in Print, so 1023 Chinese characters
    // pass and become about 3069 bytes in the file.
    if (text.size() > kMaxTextUnits)
        text.resize(kMaxTextUnits);
    return WriteTextW(text.c_str());
}

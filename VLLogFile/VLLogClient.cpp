#include "VLLogClient.h"

#include "LogLevel.h"
#include "VLLogFile_i.h"

#include "win/format.h"
#include "win/kernel.h"

#include <algorithm>
#include <cstdarg>
#include <mutex>

namespace {

// One connection per deliverable, filled by the first successful creation and kept while
// the deliverable is loaded. Each deliverable links its own copy of this file.
std::mutex g_connectLock;
CComPtr<ILogFile> g_log;

// The longest text a line carries, in characters.
constexpr size_t kMaxTextChars = 511;

CComPtr<ILogFile> Connection()
{
    std::lock_guard lock(g_connectLock);
    if (g_log)
        return g_log;
    // The result is ignored: a thread already in another apartment simply goes on.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CComPtr<ILogFile> log;
    if (FAILED(vl::com::CreateInstance(CLSID_LogFile, &log)) || !log)
        return nullptr; // dropped; the next line tries again
    g_log = log;
    ThrowIfFailed(g_log->SetModleName(static_cast<emModleName>(VLLogClientModule())));
    return g_log;
}

} // namespace

int VLWriteLog(const wchar_t* format, ...)
{
    if (!vllog::Writes(vllog::kInfo))
        return 1;
    CComPtr<ILogFile> log = Connection();
    if (!log)
        return 1;

    va_list args;
    va_start(args, format);
    std::wstring text = vl::VFormatW(format ? format : L"", args);
    va_end(args);
    // The server takes the text up to its first zero and at most 511 characters; a line
    // costs one formatted string and the BSTR that carries it.
    const size_t end = std::min(text.find(L'\0'), kMaxTextChars);
    const CComBSTR line(std::wstring_view(text).substr(0, end));
    ThrowIfFailed(log->WriteLog(line, GetCurrentThreadId()));
    return 1;
}

void VLWriteLongLog(const wchar_t* func, const wchar_t* value)
{
    if (!vllog::Writes(vllog::kInfo))
        return;
    std::wstring v = value ? value : L"";
    const size_t piece = 400;
    for (size_t i = 0; i <= v.size() / piece; ++i)
        VLWriteLog(L"func %s() value:%s", func ? func : L"", v.substr(i * piece, piece).c_str());
}

void VLReleaseLog()
{
    CComPtr<ILogFile> released;
    {
        std::lock_guard lock(g_connectLock);
        released = g_log;
        g_log = nullptr;
    }
}

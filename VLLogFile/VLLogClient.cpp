#include "VLLogClient.h"

#include "VLLogFile_i.h"

#include "win/format.h"
#include "win/kernel.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>

namespace {

// One connection per deliverable, filled by the first successful creation and kept while
// the deliverable is loaded. Each deliverable links its own copy of this file.
std::mutex g_connectLock;
CComPtr<ILogFile> g_log;

constexpr size_t kTextChars = 512;

// The line block handed on: the writer's thread id, then the text.
struct LineBlock {
    uint32_t threadId;
    wchar_t text[kTextChars];
};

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
    va_list args;
    va_start(args, format);
    std::wstring text = vl::VFormatW(format ? format : L"", args);
    va_end(args);
    if (text.size() > kTextChars - 1)
        text.resize(kTextChars - 1);

    CComPtr<ILogFile> log = Connection();

    auto* block = static_cast<LineBlock*>(std::calloc(1, sizeof(LineBlock)));
    if (!block)
        return 1;
    std::wmemcpy(block->text, text.data(), text.size());
    block->threadId = GetCurrentThreadId();

    if (log) {
        CComBSTR line(block->text);
        HRESULT hr = log->WriteLog(line, block->threadId);
        if (FAILED(hr)) {
            std::free(block);
            ThrowIfFailed(hr);
        }
    }
    std::free(block);
    return 1;
}

void VLWriteLongLog(const wchar_t* func, const wchar_t* value)
{
    std::wstring v = value ? value : L"";
    const size_t piece = 400;
    for (size_t i = 0; i <= v.size() / piece; ++i)
        VLWriteLog(L"func %s() value:%s", func ? func : L"", v.substr(i * piece, piece).c_str());
}

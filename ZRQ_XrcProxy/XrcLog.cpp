#include "XrcLog.h"

#include "win/codepage.h"
#include "win/files.h"
#include "win/format.h"
#include "win/hexdump.h"
#include "win/kernel.h"
#include "win/program_folder.h"

#include <memory>
#include <mutex>

namespace xrc {

namespace {

constexpr size_t kLevelWidth = 21;

const char* BaseName(const char* path)
{
    const char* name = path ? path : "";
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    return name;
}

} // namespace

std::string FormatLogLine(const char* file, int line, const char* level, const char* text)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    std::string fitted(level ? level : "");
    fitted.resize(kLevelWidth, ' ');
    return vl::FormatA("%02d-%02d %02d:%02d:%02d.%03d(thread_id:0x%08X) %s%s,%s(%d)\n", st.wMonth, st.wDay,
        st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, GetCurrentThreadId(), fitted.c_str(),
        text ? text : "", BaseName(file), line);
}

std::string FormatHexDump(const BYTE* buf, size_t len)
{
    return vl::HexDump(buf, len);
}

// ---- CLog ---------------------------------------------------------------------------------

CLog::~CLog()
{
    Close();
}

bool CLog::Open(const char* prefix, const char* mode)
{
    std::lock_guard lock(m_fileLock);
    CloseLocked();
    if (m_prefix.empty() && prefix)
        m_prefix = prefix;
    ++m_fileNumber;
    SYSTEMTIME st;
    GetLocalTime(&st);
    std::string name = vl::FormatA("%s_%03d_%04d%02d%02d%02d%02d%02d.log", m_prefix.c_str(), m_fileNumber,
        st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    // "a" modes keep what the file held; the others start it empty.
    const bool append = mode && mode[0] == 'a';
    if (m_file.Open(name, vl::LogFile::Writers::Shared, append ? vl::LogFile::Start::Append : vl::LogFile::Start::Empty))
        m_fileName = name;
    return m_file.IsOpen();
}

bool CLog::Close()
{
    std::lock_guard lock(m_fileLock);
    return CloseLocked();
}

bool CLog::CloseLocked()
{
    if (!m_file.IsOpen())
        return false;
    m_file.Close();
    m_fileName.clear();
    return true;
}

bool CLog::WriteText(const std::string& text)
{
    std::lock_guard lock(m_fileLock);
    if (!m_file.IsOpen())
        return false;
    m_file.Write(text);
    return true;
}

bool CLog::Post(std::string text)
{
    if (m_thread) {
        auto* heap = new std::string(std::move(text));
        if (PostThreadMessage(m_threadId, kLogText, reinterpret_cast<WPARAM>(heap), 0))
            return true;
        delete heap;
        return false;
    }
    return WriteText(text);
}

bool CLog::WriteLine(const char* file, int line, const char* level, const char* text)
{
    return Post(FormatLogLine(file, line, level, text));
}

bool CLog::WriteDump(const char* file, int line, const char* level, const char* text, const BYTE* buf, size_t len)
{
    return Post(FormatLogLine(file, line, level, text) + FormatHexDump(buf, len));
}

bool CLog::StartWriter()
{
    if (m_thread)
        return true;
    m_thread = CreateThread(nullptr, 0, &CLog::Log_thread, this, 0, &m_threadId);
    return m_thread != nullptr;
}

void CLog::StopWriter()
{
    if (m_thread)
        PostThreadMessage(m_threadId, kLogQuit, 0, 0);
    else
        Close();
}

DWORD WINAPI CLog::Log_thread(LPVOID param)
{
    static_cast<CLog*>(param)->Run();
    return 0;
}

void CLog::Run()
{
    const DWORD self = GetCurrentThreadId();
    const auto address = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this));
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    WriteText(vl::FormatA("CLog(0x%llX)::Log_thread(ThreadId:0x%08X) start.\n", address, self));
    size_t written = 0;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        if (msg.message == kLogQuit)
            break;
        if (msg.message != kLogText)
            continue;
        std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(msg.wParam));
        try {
            WriteText(*text);
            written += text->size();
            if (written > kLogRotateBytes) {
                Open(m_prefix.c_str(), "w");
                written = 0;
            }
        } catch (...) {
            WriteText(vl::FormatA("CLog(0x%llX)::Log_thread(ThreadId:0x%08X) catch an cexeptin.\n", address, self));
        }
    }
    // Lines posted after the quit request are dropped, not leaked.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == kLogText)
            delete reinterpret_cast<std::string*>(msg.wParam);
    WriteText(vl::FormatA("CLog(0x%llX)::Log_thread(ThreadId:0x%08X) exit.\n", address, self));
    Close();
}

CLog* CreateLog(const char* prefix, const char* mode)
{
    auto log = std::make_unique<CLog>();
    // The file opens before the writer starts, so the writer's first line has a file.
    if (!log->Open(prefix, mode))
        return nullptr;
    log->StartWriter();
    return log.release();
}

void DestroyLog(CLog* log, DWORD waitMs)
{
    if (!log)
        return;
    log->StopWriter();
    if (HANDLE thread = log->WriterThread()) {
        // The writer still holds the log when it has not ended; leave it to it.
        if (WaitForSingleObject(thread, waitMs) != WAIT_OBJECT_0)
            return;
        CloseHandle(thread);
    }
    delete log;
}

// ---- the library's log --------------------------------------------------------------------

namespace {

struct ProcessLog {
    std::mutex lock;
    ILog* log = nullptr;
    bool own = false;
    bool released = false;
    // At unload without IDllRelease the writer still gets to close its file.
    ~ProcessLog();
};

ProcessLog& TheLog()
{
    static ProcessLog state;
    return state;
}

std::string LogFolder()
{
    return vl::ProgramFolder();
}

// The log of the process, made on first use; nullptr while released or when it cannot be
// opened (the next request tries again).
ILog* EnsureLog(ProcessLog& s, bool forDump)
{
    if (s.released)
        return nullptr;
    if (!s.log) {
        const std::string folder = LogFolder();
        std::string prefix;
        if (forDump)
            prefix = folder + "xrcproxy_dlllog";
        else if (vl::IsDirectory(vl::Utf8ToWide(folder + "log")))
            prefix = folder + "log/XRCProxy_";
        else
            prefix = folder + "XRCProxy_";
        s.log = CreateLog(prefix.c_str(), "w");
        s.own = s.log != nullptr;
    }
    return s.log;
}

void DropLog(ProcessLog& s)
{
    if (s.own)
        DestroyLog(static_cast<CLog*>(s.log));
    s.log = nullptr;
    s.own = false;
}

ProcessLog::~ProcessLog()
{
    DropLog(*this);
}

} // namespace

void WriteLogLine(const char* file, int line, const char* level, const char* text)
{
    ProcessLog& s = TheLog();
    std::lock_guard lock(s.lock);
    if (ILog* log = EnsureLog(s, false))
        log->WriteLine(file, line, level, text);
}

void WriteLogDump(const char* file, int line, const char* level, const char* text, const BYTE* buf, size_t len)
{
    ProcessLog& s = TheLog();
    std::lock_guard lock(s.lock);
    if (ILog* log = EnsureLog(s, true))
        log->WriteDump(file, line, level, text, buf, len);
}

void ReleaseProcessLog()
{
    ProcessLog& s = TheLog();
    std::lock_guard lock(s.lock);
    DropLog(s);
    s.released = true;
}

void ResumeProcessLog()
{
    ProcessLog& s = TheLog();
    std::lock_guard lock(s.lock);
    s.released = false;
}

void ReplaceProcessLog(ILog* log)
{
    ProcessLog& s = TheLog();
    std::lock_guard lock(s.lock);
    DropLog(s);
    s.log = log;
    s.released = false;
}

} // namespace xrc

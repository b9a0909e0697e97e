// The call-control library's own log: numbered "XRCProxy_" text files written by a writer
// thread of their own, one line per call-control step and a hex dump of every request.
#pragma once

#include "win/log_file.h"
#include "win/types.h"

#include <mutex>
#include <string>

namespace xrc {

class ILog {
public:
    virtual ~ILog() {}
    virtual bool Open(const char* prefix, const char* mode) = 0;
    virtual bool Close() = 0;
    virtual bool WriteLine(const char* file, int line, const char* level, const char* text) = 0;
    virtual bool WriteDump(const char* file, int line, const char* level, const char* text, const BYTE* buf,
        size_t len) = 0;
    virtual bool Flush() = 0;
};

// Thread messages of the writer thread.
inline constexpr UINT kLogQuit = 0x401;
inline constexpr UINT kLogText = 0x402; // wParam: a heap std::string the writer frees
// A new file begins once more than this many bytes of lines went into the current one.
inline constexpr size_t kLogRotateBytes = 0x9FFFFF;

class CLog final : public ILog {
public:
    CLog() = default;
    ~CLog() override;
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    // Closes the open file; keeps the first prefix it is given; opens
    // "<prefix>_<nnn>_<yyyymmddhhmmss>.log" with the next file number.
    bool Open(const char* prefix, const char* mode) override;
    bool Close() override;
    // Posts the line to the writer, or writes it at once when there is none.
    bool WriteLine(const char* file, int line, const char* level, const char* text) override;
    bool WriteDump(const char* file, int line, const char* level, const char* text, const BYTE* buf,
        size_t len) override;
    bool Flush() override { return true; }
    // Writes and flushes; false without an open file.
    virtual bool WriteText(const std::string& text);

    bool StartWriter();
    // Asks the writer to quit; without one closes the file.
    void StopWriter();
    HANDLE WriterThread() const { return m_thread; }

    int FileNumber() const
    {
        std::lock_guard lock(m_fileLock);
        return m_fileNumber;
    }
    // The name of the open file, empty when none.
    std::string FileName() const
    {
        std::lock_guard lock(m_fileLock);
        return m_fileName;
    }

private:
    static DWORD WINAPI Log_thread(LPVOID param);
    void Run();
    bool Post(std::string text);
    bool CloseLocked();

    // The writer thread owns the file while it runs; the lock covers the time before it
    // starts and a log that writes without one.
    mutable std::mutex m_fileLock;
    std::string m_prefix;
    int m_fileNumber = 0;
    vl::LogFile m_file;
    std::string m_fileName;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
};

// A line: local time with milliseconds, the calling thread, the level in exactly 21
// characters, the text, and the source file (its name only) with the line number.
std::string FormatLogLine(const char* file, int line, const char* level, const char* text);
// Per byte "XX "; each full row of 16 is followed by 14 blanks, its bytes as characters
// (letters and digits as they are, anything else '.') and a newline; a last, shorter row
// is padded to the same width.
std::string FormatHexDump(const BYTE* buf, size_t len);

// A log with its first file open and its writer thread started; nullptr when the file
// cannot be opened. Without a writer thread (none could be made) lines are written at once.
CLog* CreateLog(const char* prefix, const char* mode);
// Stops the writer, gives it up to `waitMs` to write its last line, and destroys the log.
void DestroyLog(CLog* log, DWORD waitMs = 1000);

// The library's log, made on the first request of the process in the program folder
// ("log/XRCProxy_" when that folder exists, else "XRCProxy_").
void WriteLogLine(const char* file, int line, const char* level, const char* text);
void WriteLogDump(const char* file, int line, const char* level, const char* text, const BYTE* buf, size_t len);
// Ends the library's log (IDllRelease). Requests made afterwards are dropped until
// ResumeProcessLog (IDllInit), so a late event cannot truncate the last file.
void ReleaseProcessLog();
void ResumeProcessLog();
// Puts another log in place of the library's (tests, fuzzing); the caller keeps owning it.
// A log the library made itself is destroyed; nullptr brings the library's own log back on
// the next request.
void ReplaceProcessLog(ILog* log);

} // namespace xrc

// The main program's daily log: one file per local calendar day in the configured log
// folder, "YYYYMMDD.log", each line stamped with the local date and time and the id of the
// writing thread. Any thread may write. Lines are UTF-8 so Linux tools read them.
#pragma once

#include "ShellHooks.h"

#include "win/log_file.h"
#include "win/types.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace shell {

class CAppLog : public IAppLog {
public:
    using Clock = std::function<SYSTEMTIME()>;      // local time
    using ThreadIdSource = std::function<DWORD()>;

    // Clock and thread ids default to GetLocalTime and GetCurrentThreadId.
    explicit CAppLog(Clock clock = {}, ThreadIdSource threadId = {});
    ~CAppLog() override;
    CAppLog(const CAppLog&) = delete;
    CAppLog& operator=(const CAppLog&) = delete;

    // The process's log.
    static CAppLog& Instance();

    // Closes the open file, keeps the folder and opens today's file in it (appending);
    // false when it cannot be opened, and writes are then dropped until the day changes or
    // Open runs again.
    bool Open(const std::wstring& folder);
    // Closes the file; later writes of the same day write nothing.
    void Close();
    bool IsOpen() const;
    // The open file's path (UTF-8); empty when none.
    std::string Path() const;

    // "YYYY-MM-DD hh:mm:ss  ThreadId:0X%08d <text>\r\n" (one space before the text). The
    // first write of a new day opens that day's file. Returns the bytes written; 0 when
    // nothing was written (no file, empty text).
    int WriteA(std::string_view utf8);
    // As WriteA with two spaces before the text; -1 when the day's file could not be opened.
    int WriteW(std::wstring_view text);

    // IAppLog: what AppLogWrite reaches once the shell has installed this log.
    void Write(const std::wstring& line) override { WriteW(line); }

    void SetClock(Clock clock);
    void SetThreadIdSource(ThreadIdSource threadId);

private:
    enum class State { Closed, Open, Failed };

    // Under m_lock: reopens on a new day. The state afterwards.
    State CurrentFile();
    bool OpenDay();
    std::string Stamp(const SYSTEMTIME& now);

    mutable std::mutex m_lock; // the day switch and the write happen under it
    Clock m_clock;
    ThreadIdSource m_threadId;
    std::wstring m_folder;
    SYSTEMTIME m_logDate {};
    State m_state = State::Closed;
    vl::LogFile m_file;
};

// The process's log, in the names the shell's steps use.
bool AppLogOpen(const std::wstring& folder);
void AppLogClose();
int AppLogWriteA(std::string_view utf8);

// Removes the entries of the log folder more than 29 whole days old (by modification time)
// when `now` falls on the 1st, 5th, 15th or 25th day of a local month; sub-folders and files
// that cannot be removed are skipped. Returns how many were removed.
int CleanLogFolder(const std::wstring& folder, std::chrono::system_clock::time_point now);
// Runs CleanLogFolder with the current time on a worker thread of its own, never waited for.
void StartLogFolderCleanUp(const std::wstring& folder);

} // namespace shell

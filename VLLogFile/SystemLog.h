// The day log a deliverable keeps in a folder of its host's choosing, beside the log server's
// files (the authentication protocol's "VLAP" and the authentication layer's "VLAU" files):
// files named <tag>_yyyymmdd.log, one entry per call: a ctime stamp and a line feed, then
// " ThreadId:0x<id>", two spaces, the text, CR LF. Entries of different threads never
// interleave. Nothing reads the log back. Each deliverable links its own copy (vldaylog), so
// Instance() is that deliverable's log.
#pragma once

#include "win/log_file.h"
#include "win/types.h"

#include <mutex>
#include <string>

class CSystemLog {
public:
    using TimeSource = void (*)(SYSTEMTIME*);

    // The deliverable's log (the protocol's, tag "VLAP" once it sets its folder).
    static CSystemLog& Instance();

    // A log of its own, reading the local time from `clock` (GetLocalTime when null).
    explicit CSystemLog(TimeSource clock = nullptr);
    CSystemLog(const CSystemLog&) = delete;
    CSystemLog& operator=(const CSystemLog&) = delete;

    // A null folder or tag is ignored. An open file stays open; a new folder is used from
    // the next file opened. The tag is cut to 50 characters.
    void SetFolder(const wchar_t* folder);
    void SetTag(const wchar_t* tag);

    // -1 when there is no file (no folder, or the file could not be opened today), 0 for an
    // empty text (nothing written, the day check still made), else 1 for a written entry.
    int WriteText(const char* text);
    int WriteTextW(const wchar_t* text);
    // printf-style with the Windows meaning of the conversions; entries below level 1, or
    // below the level VELMOR_LOG_LEVEL names, are dropped; the category is not used. The text is cut to 1023 bytes (characters).
    int Print(int category, int level, const char* format, ...);
    int PrintW(int category, int level, const wchar_t* format, ...);

private:
    // The file of today's entries; closes yesterday's first. Caller holds m_lock.
    void DayCheck(const SYSTEMTIME& now);
    bool EnsureFile();

    TimeSource m_clock;
    std::mutex m_lock;
    vl::LogFile m_file;
    bool m_failed = false;
    SYSTEMTIME m_fileDate {};
    std::wstring m_folder;
    bool m_hasFolder = false;
    std::wstring m_tag = L"Log";
};

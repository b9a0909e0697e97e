// The one writer of the system's text logs. Every log keeps its own line layout; the file
// under it is this: named after a day, private to the user, appended to one whole entry at a
// time. Log text is UTF-8, so Linux tools read it.
#pragma once

#include "win/types.h"

#include <mutex>
#include <string>
#include <string_view>

namespace vl {

// "<prefix><yyyymmdd><suffix>": the file of a day's entries.
std::string DayFileName(std::string_view prefix, const SYSTEMTIME& day, std::string_view suffix = ".log");

// An append-only log file. Each Write puts one whole entry at the end of the file in a single
// write, so entries of different threads or processes never interleave and none waits in a
// buffer that a crash would lose. A file it creates gets kPrivateFileMode. Safe from any
// thread.
class LogFile {
public:
    enum class Writers {
        Shared, // other writers of the same file are welcome
        Alone,  // a second writer of the same file is refused, as a Windows file opened
                // without write sharing refuses it
    };
    enum class Start { Append, Empty };

    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Closes the open file and opens `utf8Path`, creating it when missing; Start::Empty
    // drops what it held. False (and no file) when it cannot be opened or, with
    // Writers::Alone, another writer holds it.
    bool Open(const std::string& utf8Path, Writers writers = Writers::Shared, Start start = Start::Append);
    void Close();
    bool IsOpen() const;
    // The open file's path; empty when none.
    std::string Path() const;
    // False without a file or when the entry could not be written whole.
    bool Write(std::string_view entry);

private:
    mutable std::mutex m_lock;
    int m_fd = -1;
    std::string m_path;
};

} // namespace vl

// The engine's day log "QPK_<yyyymmdd>.txt": opened at its first use (or when its folder is
// set) and kept for the life of the engine; it does not change at midnight.
#pragma once

#include "win/log_file.h"
#include "win/types.h"

#include <mutex>
#include <string>
#include <string_view>

namespace qpk {

class CQPLog {
public:
    CQPLog() = default;
    CQPLog(const CQPLog&) = delete;
    CQPLog& operator=(const CQPLog&) = delete;

    // An existing folder (UTF-8) becomes the log's folder; a text that names no folder is
    // ignored. Opens the file there when none is open yet.
    void SetFolder(const std::string& folder);

    // printf-style with the Windows meaning of the conversions, cut to 511 characters.
    void Write(const wchar_t* format, ...);
    void WriteText(std::wstring_view text);

    // The file in use (empty before the first entry).
    std::string FilePath() const;

private:
    bool OpenLocked();

    mutable std::mutex m_lock;
    std::string m_folder;
    vl::LogFile m_file;
};

} // namespace qpk

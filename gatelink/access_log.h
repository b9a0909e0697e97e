// The access client's own log: one "VASC_<yyyymmdd>.log" file per process in the folder
// SetLogPath names, a line for every state change, connect, locate step and error, and a
// hex dump of every packet sent and received, with passwords masked.
#pragma once

#include "win/log_file.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace gatelink {

class CAccessLog {
public:
    CAccessLog() = default;
    CAccessLog(const CAccessLog&) = delete;
    CAccessLog& operator=(const CAccessLog&) = delete;

    // A path that is not an existing directory is ignored; the first good one opens the
    // file, later ones only change the stored folder.
    void SetFolder(const char* path);
    std::string Folder() const;
    // The open file's path, empty when none.
    std::string FilePath() const;

    // printf-style, cut to 511 bytes. Without a file, "LogFile writes failed\n" goes to
    // standard output instead.
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The hex dump of `len` bytes followed by "\r\n"; nothing without a file.
    void Dump(const uint8_t* data, size_t len);
    // `title` ("Send Data:", "Receive Data:", ...) and the dump of an access packet whose
    // password bytes are masked.
    void Packet(const char* title, const uint8_t* packet, size_t len);
    // The same for several packets at once, under one time stamp and in one write (the
    // send thread logs a whole pass of its queue this way).
    struct Bytes {
        const uint8_t* data;
        size_t len;
    };
    void Packets(const char* title, const std::vector<Bytes>& packets);

    // The dump text of the bytes, without the closing "\r\n".
    static std::string FormatDump(const uint8_t* data, size_t len);

private:
    static std::string Prefix();
    static std::string MaskedDump(const uint8_t* packet, size_t len);

    mutable std::mutex m_mutex;
    std::string m_folder;
    vl::LogFile m_file;
};

// A copy of an access packet with every password byte replaced by '*' (the length stays
// visible, the bytes do not), or nothing when the packet carries no password: the login
// record's password field, the old and new passwords of a password change, the
// call-server password items and records of the authentication answers, and the password
// of the call-control login.
std::optional<std::vector<uint8_t>> MaskPasswords(const uint8_t* packet, size_t len);

} // namespace gatelink

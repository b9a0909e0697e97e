#include "access_log.h"

#include "access_header.h"
#include "win/hexdump.h"
#include "win/kernel.h"
#include "win/utf8.h"

#include <algorithm>
#include <cstdarg>
#include <filesystem>

namespace gatelink {

namespace {

// The longest text of a line, in bytes.
constexpr size_t kMaxLineText = 511;

bool IsDirectory(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

} // namespace

void CAccessLog::SetFolder(const char* path)
{
    if (!path || !IsDirectory(path))
        return;
    std::lock_guard lock(m_mutex);
    std::string folder(path, std::min<size_t>(std::char_traits<char>::length(path), 260));
    if (folder == m_folder)
        return;
    m_folder = folder;
    if (m_file.IsOpen())
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::string dir = IsDirectory(m_folder) ? m_folder : std::string(".");
    if (dir.back() != '/')
        dir += '/';
    m_file.Open(vl::DayFileName(dir + "VASC_", now));
}

std::string CAccessLog::Folder() const
{
    std::lock_guard lock(m_mutex);
    return m_folder;
}

std::string CAccessLog::FilePath() const
{
    return m_file.Path();
}

std::string CAccessLog::Prefix()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%02d-%02d %02d:%02d:%02d.%0d(thread_id:0x%08X) ", now.wMonth, now.wDay,
        now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, GetCurrentThreadId());
    return prefix;
}

void CAccessLog::Line(const char* format, ...)
{
    {
        std::lock_guard lock(m_mutex);
        // Without a file the line reports so and is not built at all: a peer that sends bad
        // packets makes a line of each.
        if (!m_file.IsOpen()) {
            std::fputs("LogFile writes failed\n", stdout);
            std::fflush(stdout);
            return;
        }
    }
    // The whole text is formatted so the cut can see the character that crosses it.
    va_list ap;
    va_start(ap, format);
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string text(n < 0 ? 0 : size_t(n), '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);

    std::string line = Prefix();
    line += vl::Utf8Cut(text, kMaxLineText);
    line += "\r\n";

    m_file.Write(line);
}

void CAccessLog::Dump(const uint8_t* data, size_t len)
{
    if (m_file.IsOpen())
        m_file.Write(FormatDump(data, len) + "\r\n");
}

std::string CAccessLog::MaskedDump(const uint8_t* packet, size_t len)
{
    if (auto masked = MaskPasswords(packet, len))
        return FormatDump(masked->data(), masked->size());
    return FormatDump(packet, len);
}

void CAccessLog::Packet(const char* title, const uint8_t* packet, size_t len)
{
    Packets(title, {{packet, len}});
}

void CAccessLog::Packets(const char* title, const std::vector<Bytes>& packets)
{
    {
        std::lock_guard lock(m_mutex);
        // Without a file each title line reports so, and the dumps are not built at all.
        if (!m_file.IsOpen()) {
            for (size_t i = 0; i < packets.size(); ++i)
                std::fputs("LogFile writes failed\n", stdout);
            std::fflush(stdout);
            return;
        }
    }
    const std::string prefix = Prefix();
    std::string text;
    for (const Bytes& p : packets) {
        text += prefix;
        text += title;
        text += "\r\n";
        text += MaskedDump(p.data, p.len);
        text += "\r\n";
    }
    m_file.Write(text);
}

std::string CAccessLog::FormatDump(const uint8_t* data, size_t len)
{
    // Full rows end in CR LF, a short last row in a line feed alone, and a dump of whole
    // rows (or of nothing) with one more CR LF.
    std::string out = vl::HexDump(data, len, "\r\n", "\n");
    if (len % 16 == 0)
        out += "\r\n";
    return out;
}

namespace {

void Mask(std::vector<uint8_t>& copy, size_t from, size_t to)
{
    vl::MaskSecret(copy.data(), copy.size(), from, to);
}

// Authentication items (u16 type, u32 length, value) from `pos` to `end`; calls
// f(valueOffset, valueLength) for items of `type`.
template <class F>
void ForEachAuthItem(const std::vector<uint8_t>& p, size_t pos, size_t end, uint16_t type, F f)
{
    while (pos + 6 <= end) {
        uint16_t t = GetU16(p.data() + pos);
        uint32_t len = GetU32(p.data() + pos + 2);
        size_t value = pos + 6;
        size_t valueLen = std::min<size_t>(len, end - value);
        if (t == type)
            f(value, valueLen);
        if (len > end - value)
            break;
        pos = value + len;
    }
}

} // namespace

std::optional<std::vector<uint8_t>> MaskPasswords(const uint8_t* packet, size_t len)
{
    if (!packet || len < kHeaderSize)
        return std::nullopt;
    AccessHeader h;
    ReadHeader(packet, &h);
    const size_t start = std::min<size_t>(std::max<size_t>(h.headerLength, kHeaderSize), len);
    const size_t end = len;
    if (h.cls != kClassAuth && h.cls != kClassCallCtrl)
        return std::nullopt;
    uint16_t req = 0, ans = 0;
    if (FindCompressionItem(packet, h.headerLength, len, &req, &ans) == 8 && req == 1)
        return std::nullopt; // a gzip member shows no text

    std::vector<uint8_t> copy(packet, packet + len);
    const size_t payloadLen = end - start;
    bool masked = false;
    if (h.cls == kClassCallCtrl) {
        // The call-control login carries its password at payload bytes 32 to 63.
        if (h.command == 0x6001 && payloadLen > 32) {
            Mask(copy, start + 32, start + 64);
            masked = true;
        }
        return masked ? std::optional(std::move(copy)) : std::nullopt;
    }
    if (h.command == kCmdLogin) {
        if (payloadLen > kLoginPasswordOffset) {
            Mask(copy, start + kLoginPasswordOffset, start + kLoginPasswordOffset + kLoginPasswordSize);
            masked = true;
        }
        return masked ? std::optional(std::move(copy)) : std::nullopt;
    }
    if (payloadLen < 12)
        return std::nullopt;
    switch (GetU32(packet + start + 4)) {
    case 0x10000019: // password change: old and new password, 32 bytes each
        Mask(copy, start + 12, start + 76);
        masked = true;
        break;
    case 0x80000017: // call-server account and password items
        ForEachAuthItem(copy, start + 14, end, 0x32, [&](size_t at, size_t n) {
            Mask(copy, at, at + n);
            masked = true;
        });
        break;
    case 0x80000048: // call-server account records: password at record bytes 50 to 79
        ForEachAuthItem(copy, start + 14, end, 0x1009, [&](size_t at, size_t n) {
            if (n > 50) {
                Mask(copy, at + 50, at + std::min<size_t>(n, 80));
                masked = true;
            }
        });
        break;
    default:
        break;
    }
    return masked ? std::optional(std::move(copy)) : std::nullopt;
}

} // namespace gatelink

#include "access_log.h"

#include "access_header.h"
#include "win/kernel.h"
#include "win/private_file.h"

#include <algorithm>
#include <cstdarg>
#include <filesystem>

namespace gatelink {

namespace {

bool IsDirectory(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

// Cuts `len` bytes of UTF-8 back to the last whole character.
size_t Utf8Boundary(const char* s, size_t len)
{
    size_t i = len;
    while (i > 0 && (uint8_t(s[i - 1]) & 0xC0) == 0x80)
        --i;
    if (i == 0)
        return len;
    uint8_t lead = uint8_t(s[i - 1]);
    size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return (len - (i - 1) >= need) ? len : i - 1;
}

char DumpChar(uint8_t b)
{
    bool alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    return alnum ? char(b) : '.';
}

} // namespace

CAccessLog::~CAccessLog()
{
    if (m_file)
        std::fclose(m_file);
}

void CAccessLog::SetFolder(const char* path)
{
    if (!path || !IsDirectory(path))
        return;
    std::lock_guard lock(m_mutex);
    std::string folder(path, std::min<size_t>(std::char_traits<char>::length(path), 260));
    if (folder == m_folder)
        return;
    m_folder = folder;
    if (m_file)
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[64];
    std::snprintf(name, sizeof name, "VASC_%04d%02d%02d.log", now.wYear, now.wMonth, now.wDay);
    std::string dir = IsDirectory(m_folder) ? m_folder : std::string(".");
    if (dir.back() != '/')
        dir += '/';
    m_file = vl::OpenPrivateFile(dir + name, "ab");
    if (m_file)
        m_path = dir + name;
}

std::string CAccessLog::Folder() const
{
    std::lock_guard lock(m_mutex);
    return m_folder;
}

std::string CAccessLog::FilePath() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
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
    char text[512];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    size_t len = n < 0 ? 0 : std::min<size_t>(size_t(n), sizeof text - 1);
    len = Utf8Boundary(text, len);

    std::string line = Prefix();
    line.append(text, len);
    line += "\r\n";

    std::lock_guard lock(m_mutex);
    if (!m_file) {
        std::fputs("LogFile writes failed\n", stdout);
        std::fflush(stdout);
        return;
    }
    WriteLocked(line);
}

void CAccessLog::Dump(const uint8_t* data, size_t len)
{
    std::lock_guard lock(m_mutex);
    if (!m_file)
        return;
    WriteLocked(FormatDump(data, len) + "\r\n");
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
        if (!m_file) {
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
    std::lock_guard lock(m_mutex);
    if (m_file)
        WriteLocked(text);
}

void CAccessLog::WriteLocked(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), m_file);
    std::fflush(m_file);
}

std::string CAccessLog::FormatDump(const uint8_t* data, size_t len)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(len * 5 + 64);
    char chars[16];
    size_t inGroup = 0;
    for (size_t i = 0; i < len; ++i) {
        out += hex[data[i] >> 4];
        out += hex[data[i] & 15];
        out += ' ';
        chars[inGroup++] = DumpChar(data[i]);
        if (inGroup == 16) {
            out.append(14, ' ');
            out.append(chars, 16);
            out += "\r\n";
            inGroup = 0;
        }
    }
    if (len % 16 == 0) {
        out += "\r\n";
    } else {
        out.append(62 - 3 * inGroup, ' ');
        out.append(chars, inGroup);
        out += "\n";
    }
    return out;
}

namespace {

void Mask(std::vector<uint8_t>& copy, size_t from, size_t to)
{
    to = std::min(to, copy.size());
    for (size_t i = from; i < to; ++i)
        copy[i] = '*';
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

#include "win/hexdump.h"

#include <algorithm>

namespace vl {

namespace {

constexpr size_t kRowBytes = 16;
constexpr size_t kRowWidth = 62; // 16 "XX " groups and 14 blanks

char ShownAs(uint8_t b)
{
    const bool alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    return alnum ? char(b) : '.';
}

void AppendRow(std::string& out, const uint8_t* row, size_t n, std::string_view end)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < n; ++i) {
        out += kHex[row[i] >> 4];
        out += kHex[row[i] & 0xF];
        out += ' ';
    }
    out.append(kRowWidth - 3 * n, ' ');
    for (size_t i = 0; i < n; ++i)
        out += ShownAs(row[i]);
    out += end;
}

} // namespace

std::string HexDump(const uint8_t* data, size_t len, std::string_view rowEnd, std::string_view lastRowEnd)
{
    std::string out;
    if (!data || len == 0)
        return out;
    out.reserve((len / kRowBytes + 1) * (kRowWidth + kRowBytes + rowEnd.size()));
    size_t at = 0;
    for (; len - at >= kRowBytes; at += kRowBytes)
        AppendRow(out, data + at, kRowBytes, rowEnd);
    if (at < len)
        AppendRow(out, data + at, len - at, lastRowEnd);
    return out;
}

void MaskSecret(uint8_t* data, size_t len, size_t from, size_t to, bool keepZeros)
{
    if (!data)
        return;
    to = std::min(to, len);
    for (size_t i = from; i < to; ++i)
        if (!keepZeros || data[i])
            data[i] = '*';
}

} // namespace vl

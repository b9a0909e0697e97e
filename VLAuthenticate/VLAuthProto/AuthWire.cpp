/*
 * Writes and reads the big-endian numbers, fixed-width texts and typed items that packets are made
 * of. The Put functions append to the buffer and return false when a write fails, so they can be
 * chained with &&. A packet starts with PutHeader and ends with PatchTotalLen, once its length is
 * known. Reading goes through FieldReader, whose methods get their bytes from Take, the one place
 * that checks bounds and advances the position. The text helpers convert between UTF-8 and the
 * task-allocated wide strings that records own.
 */
#include "AuthWire.h"

#include "com/runtime.h"
#include "win/codepage.h"
#include "win/utf8.h"

#include <climits>
#include <cstring>

namespace vlap {

bool PutByte(CAPByteBuffer& b, uint8_t v)
{
    return b.WriteByte(v);
}

bool PutU16(CAPByteBuffer& b, uint16_t v)
{
    uint8_t bytes[2];
    vl::be::PutU16(bytes, v);
    return b.WriteBytes(bytes, 2);
}

bool PutU32(CAPByteBuffer& b, uint32_t v)
{
    // Patching at the current length is the same as appending.
    return PatchU32(b, b.Length(), v);
}

bool PutU64(CAPByteBuffer& b, uint64_t v)
{
    // The high half goes first, which keeps the whole value big-endian.
    return PutU32(b, uint32_t(v >> 32)) && PutU32(b, uint32_t(v));
}

bool PutHeader(CAPByteBuffer& b, uint32_t command, uint32_t serial)
{
    uint8_t bytes[kHeaderLen];
    vl::tlv::PackHeader(bytes, {0, command, serial});
    return b.WriteBytes(bytes, kHeaderLen);
}

bool PatchU32(CAPByteBuffer& b, uint64_t pos, uint32_t v)
{
    uint8_t bytes[4];
    vl::be::PutU32(bytes, v);
    return b.WriteBytes(bytes, 4, pos);
}

bool PatchTotalLen(CAPByteBuffer& b)
{
    // Call this after the last field; anything appended later is not counted in the length.
    return PatchU32(b, 0, uint32_t(b.Length()));
}

bool PutFixedText(CAPByteBuffer& b, std::string_view utf8, size_t width)
{
    const size_t n = vl::Utf8CutLength(utf8, width);
    // The start is taken before the text is written, because the padding position counts from it.
    // With start 20, width 8 and a 3-byte text, the zero byte goes to position 27 and the buffer
    // ends at 28. A text that fills the width skips this, or its last byte would be overwritten.
    const uint64_t start = b.Length();
    if (!b.WriteBytes(utf8.data(), n))
        return false;
    // One positioned zero byte at the field's last place extends the buffer with zeros.
    return n == width || b.WriteByte(0, start + width - 1);
}

bool PutFixedTextW(CAPByteBuffer& b, const wchar_t* text, size_t width)
{
    return PutFixedText(b, ToUtf8(text), width);
}

std::string DecimalField(int value, size_t width)
{
    std::string s = std::to_string(value);
    // The leading characters are kept: 12345 in a width of 3 becomes "123".
    if (s.size() > width)
        s.resize(width);
    return s;
}

bool PutDecimal(CAPByteBuffer& b, int value, size_t width)
{
    return PutFixedText(b, DecimalField(value, width), width);
}

bool PutItemHeader(CAPByteBuffer& b, uint16_t type, uint32_t length)
{
    uint8_t bytes[kItemHeaderLen];
    vl::tlv::PackItemHead(bytes, type, length);
    return b.WriteBytes(bytes, kItemHeaderLen);
}

bool PutItemBytes(CAPByteBuffer& b, uint16_t type, const void* value, size_t length)
{
    return PutItemHeader(b, type, uint32_t(length)) && b.WriteBytes(value, length);
}

bool PutItemText(CAPByteBuffer& b, uint16_t type, std::string_view utf8)
{
    return PutItemBytes(b, type, utf8.data(), utf8.size());
}

bool PutItemDecimal(CAPByteBuffer& b, uint16_t type, int value)
{
    return PutItemText(b, type, std::to_string(value));
}

bool PutItemU32(CAPByteBuffer& b, uint16_t type, uint32_t value)
{
    return PutItemHeader(b, type, 4) && PutU32(b, value);
}

bool PutItemU64(CAPByteBuffer& b, uint16_t type, uint64_t value)
{
    return PutItemHeader(b, type, 8) && PutU64(b, value);
}

bool PutOptionalItemW(CAPByteBuffer& b, uint16_t type, const wchar_t* text)
{
    // Leaving the item out counts as success, so a chain of writes carries on.
    if (!text || !*text)
        return true;
    return PutItemText(b, type, ToUtf8(text));
}

int ParseDecimal(const uint8_t* p, size_t n)
{
    size_t i = 0;
    while (i < n && (p[i] == ' ' || (p[i] >= '\t' && p[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) {
        negative = p[i] == '-';
        ++i;
    }
    int64_t v = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) {
        v = v * 10 + (p[i] - '0');
        // Capping at 2147483648 in every round keeps long digit runs from overflowing the 64-bit
        // value. The cap is one above INT_MAX so that "-2147483648" still parses exactly; without
        // a minus sign the value is lowered to 2147483647 below.
        if (v > int64_t(INT_MAX) + 1)
            v = int64_t(INT_MAX) + 1;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        v = INT_MAX;
    return int(v);
}

LPWSTR NewTextFromUtf8(const uint8_t* p, size_t n)
{
    const void* zero = p ? std::memchr(p, 0, n) : nullptr;
    // A null pointer gives length 0, and without a zero byte the full n bytes are used.
    const size_t len = zero ? size_t(static_cast<const uint8_t*>(zero) - p) : (p ? n : 0);
    return vl::com::TaskStrDup(vl::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(p), len)));
}

void FreeText(LPWSTR& field)
{
    CoTaskMemFree(field);
    field = nullptr;
}

void SetText(LPWSTR& field, LPWSTR text)
{
    // The new text must not be the pointer already in the field, which is freed here. The field
    // takes ownership of it.
    CoTaskMemFree(field);
    field = text;
}

LPWSTR DupText(const wchar_t* text)
{
    return text ? vl::com::TaskStrDup(text) : nullptr;
}

std::string ToUtf8(const wchar_t* text)
{
    return text ? vl::WideToUtf8(text) : std::string();
}

bool FieldReader::Take(size_t width, const uint8_t*& p)
{
    // Comparing with the remaining length avoids the overflow that m_pos + width could cause. With
    // length 10 and position 8, a width of 4 exceeds the remaining 2 and fails, leaving the
    // position at 8. The first test also covers a start beyond the data.
    if (!m_ok || m_pos > m_length || width > m_length - m_pos) {
        m_ok = false;
        return false;
    }
    p = m_data + m_pos;
    m_pos += width;
    return true;
}

bool FieldReader::Byte(uint8_t& v)
{
    const uint8_t* p;
    // The comma expression makes the result true even when the byte read is 0; on failure v is not
    // touched.
    return Take(1, p) && (v = *p, true);
}

bool FieldReader::U16(uint16_t& v)
{
    const uint8_t* p;
    return Take(2, p) && (v = GetU16(p), true);
}

bool FieldReader::U32(uint32_t& v)
{
    const uint8_t* p;
    return Take(4, p) && (v = GetU32(p), true);
}

bool FieldReader::U64(uint64_t& v)
{
    const uint8_t* p;
    return Take(8, p) && (v = GetU64(p), true);
}

bool FieldReader::Text(size_t width, LPWSTR& v)
{
    const uint8_t* p;
    if (!Take(width, p))
        return false;
    // The old text is freed only once the field is known to fit.
    SetText(v, NewTextFromUtf8(p, width));
    return true;
}

bool FieldReader::Decimal(size_t width, int& v)
{
    const uint8_t* p;
    return Take(width, p) && (v = ParseDecimal(p, width), true);
}

bool FieldReader::Raw(size_t width, const uint8_t*& p)
{
    // The pointer leads into the reader's own data, so it is valid only as long as that data is.
    return Take(width, p);
}

} // namespace vlap

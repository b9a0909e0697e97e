// Field encodings of the authentication packets: big-endian integers, fixed-width UTF-8
// text, fixed-width decimal text and items (u16 type, u32 length, value).
#pragma once

#include "APByteBuffer.h"
#include "TlvPacket.h"

#include "win/bytes.h"
#include "win/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vlap {

// The number of bytes of a packet header: TotalLen, CommandID, SerialNo.
inline constexpr size_t kHeaderLen = vl::tlv::kHeaderSize;
// The number of bytes of an item header: type and length.
inline constexpr size_t kItemHeaderLen = vl::tlv::kItemHeadSize;

using vl::be::GetU16;
using vl::be::GetU32;
using vl::be::GetU64;

// ---- writing --------------------------------------------------------------------------------
// Each returns false only when memory ran out.

bool PutByte(CAPByteBuffer& b, uint8_t v);
bool PutU16(CAPByteBuffer& b, uint16_t v);
bool PutU32(CAPByteBuffer& b, uint32_t v);
bool PutU64(CAPByteBuffer& b, uint64_t v);
// The header with TotalLen 0; PatchTotalLen writes the buffer's length at position 0.
bool PutHeader(CAPByteBuffer& b, uint32_t command, uint32_t serial);
bool PatchTotalLen(CAPByteBuffer& b);
// Writes a big-endian 32-bit value at a position (a length written after its content).
bool PatchU32(CAPByteBuffer& b, uint64_t pos, uint32_t v);

// Exactly `width` bytes: the UTF-8 text, zero bytes up to the width. A longer text is cut at
// the last whole character that fits, so no field ends in half a character.
bool PutFixedText(CAPByteBuffer& b, std::string_view utf8, size_t width);
bool PutFixedTextW(CAPByteBuffer& b, const wchar_t* text, size_t width);
// The number as "%d", cut to `width` bytes, zero-padded.
bool PutDecimal(CAPByteBuffer& b, int value, size_t width);

bool PutItemHeader(CAPByteBuffer& b, uint16_t type, uint32_t length);
bool PutItemBytes(CAPByteBuffer& b, uint16_t type, const void* value, size_t length);
bool PutItemText(CAPByteBuffer& b, uint16_t type, std::string_view utf8);
bool PutItemDecimal(CAPByteBuffer& b, uint16_t type, int value);
bool PutItemU32(CAPByteBuffer& b, uint16_t type, uint32_t value);
bool PutItemU64(CAPByteBuffer& b, uint16_t type, uint64_t value);
// Text items that are written only when the text is present and not empty.
bool PutOptionalItemW(CAPByteBuffer& b, uint16_t type, const wchar_t* text);

// The low `width` bytes of a number's decimal text as the field would carry it.
std::string DecimalField(int value, size_t width);

// ---- reading --------------------------------------------------------------------------------

// C atoi over at most n bytes (stopping at a zero byte): spaces, optional sign, leading
// digits; 0 when there are none. Values beyond the 32-bit range are clamped.
int ParseDecimal(const uint8_t* p, size_t n);

// A new task-allocated wide string from at most n UTF-8 bytes, stopping at a zero byte.
LPWSTR NewTextFromUtf8(const uint8_t* p, size_t n);
// Replaces a record's text, freeing the one it held.
void SetText(LPWSTR& field, LPWSTR text);
void FreeText(LPWSTR& field);
LPWSTR DupText(const wchar_t* text);

std::string ToUtf8(const wchar_t* text);

// Reads a record's fixed fields in order. A field is read only when the data holds it
// whole; after the first field that does not fit nothing more is read and every later
// call reports false, so the fields after it keep their zero values.
class FieldReader {
public:
    FieldReader(const uint8_t* data, size_t length, size_t start = 0) : m_data(data), m_length(length), m_pos(start) {}

    bool Byte(uint8_t& v);
    bool U16(uint16_t& v);
    bool U32(uint32_t& v);
    bool U64(uint64_t& v);
    bool Text(size_t width, LPWSTR& v);
    bool Decimal(size_t width, int& v);
    // Hands the field's bytes to the caller without reading them.
    bool Raw(size_t width, const uint8_t*& p);

    template <class T>
    bool I16(T& v)
    {
        uint16_t u;
        return U16(u) && (v = T(int16_t(u)), true);
    }
    template <class T>
    bool I64(T& v)
    {
        uint64_t u;
        return U64(u) && (v = T(int64_t(u)), true);
    }
    template <class T>
    bool I32(T& v)
    {
        uint32_t u;
        return U32(u) && (v = T(int32_t(u)), true);
    }
    template <class T>
    bool Dec(size_t width, T& v)
    {
        int d;
        return Decimal(width, d) && (v = T(d), true);
    }

    // Where the next field starts, or where the first field that did not fit starts.
    size_t Position() const { return m_pos; }
    bool Ok() const { return m_ok; }

private:
    bool Take(size_t width, const uint8_t*& p);

    const uint8_t* m_data;
    size_t m_length;
    size_t m_pos;
    bool m_ok = true;
};

// One item of a body (the shared packet codec's view).
using vl::tlv::ItemAt;
using vl::tlv::ItemView;

} // namespace vlap
